"""A small one-point-perspective camera and the night-street elements that the
background and the splash picture share: lamps, wet-asphalt reflections and an
old saloon car seen from the side."""
import numpy as np

from common import add_light, blur, edge_light, ellipse_mask, gauss, glow, line_mask, paint, polygon_mask, rgb

SODIUM = rgb("#ffb25e")
WARM_WHITE = rgb("#ffd9a0")
TAIL_RED = rgb("#ff3b2a")


class Camera:
    """Pinhole camera at eye height `eye` metres; x grows to the right, z into the picture."""

    def __init__(self, width, height, vx, vy, focal, eye):
        self.w, self.h = width, height
        self.vx, self.vy, self.f, self.eye = vx, vy, focal, eye

    def project(self, x, y, z):
        return (self.vx + self.f * x / z, self.vy - self.f * (y - self.eye) / z)

    def scale(self, z):
        """Pixels per metre at depth z."""
        return self.f / z

    def quad(self, corners):
        return [self.project(*c) for c in corners]

    def ground_depth(self):
        """Depth of the ground plane for every pixel row below the horizon (inf above)."""
        ys = np.arange(self.h, dtype=np.float32)
        below = ys - self.vy
        return np.where(below > 0.5, self.f * self.eye / np.maximum(below, 0.5), np.inf)


def street_lamp(img, emissive, cam, x, z, height=4.6, arm=0.9, brightness=1.0, colour=SODIUM):
    """A dark cast-iron post with a hanging lantern; its light goes into `emissive`."""
    h, w = img.shape[:2]
    s = cam.scale(z)
    bx, by = cam.project(x, 0, z)
    tx, ty = cam.project(x, height, z)
    lx, ly = cam.project(x + arm, height - 0.35, z)
    post = 0.09 * s
    iron = rgb("#07080a")
    paint(img, polygon_mask(h, w, [[(bx - post * 1.8, by), (bx + post * 1.8, by),
                                    (bx + post * 1.1, by - 0.5 * s), (bx + post * 0.6, ty),
                                    (bx - post * 0.6, ty), (bx - post * 1.1, by - 0.5 * s)]]), iron)
    paint(img, polygon_mask(h, w, [[(tx - post * 0.5, ty), (lx + post, ty - post),
                                    (lx + post, ty + post * 0.8), (tx - post * 0.5, ty + post * 1.8)]]), iron)
    lantern_w, lantern_h = 0.22 * s, 0.36 * s
    paint(img, polygon_mask(h, w, [[(lx - lantern_w * 0.9, ly - lantern_h * 0.3), (lx + lantern_w * 0.9, ly - lantern_h * 0.3),
                                    (lx + lantern_w * 0.5, ly - lantern_h * 0.75), (lx - lantern_w * 0.5, ly - lantern_h * 0.75)]]), iron)
    glass = polygon_mask(h, w, [[(lx - lantern_w * 0.75, ly - lantern_h * 0.3), (lx + lantern_w * 0.75, ly - lantern_h * 0.3),
                                 (lx + lantern_w * 0.45, ly + lantern_h * 0.45), (lx - lantern_w * 0.45, ly + lantern_h * 0.45)]])
    paint(img, glass, colour * 0.6 + 0.4)
    add_light(emissive, glass, colour * 0.6 + 0.4, 1.2 * brightness)
    add_light(emissive, glow(h, w, lx, ly, 0.25 * s), colour, 1.1 * brightness)
    add_light(emissive, glow(h, w, lx, ly, 1.6 * s, power=1.6), colour, 0.35 * brightness)
    light_cone(emissive, lx, ly, by, s, colour, 0.22 * brightness)
    return lx, ly, by


def light_cone(emissive, lx, ly, ground_y, s, colour, strength):
    """Light falling through fog from a lantern to a pool on the ground."""
    h, w = emissive.shape[:2]
    spread = 2.6 * s
    cone = polygon_mask(h, w, [[(lx - 0.1 * s, ly), (lx + 0.1 * s, ly),
                                (lx + spread, ground_y), (lx - spread, ground_y)]])
    ys = np.arange(h, dtype=np.float32)[:, None]
    fade = np.clip((ground_y - ys) / max(ground_y - ly, 1), 0, 1) * 0.6 + 0.4
    add_light(emissive, blur(cone, 0.5 * s) * fade, colour, strength)
    add_light(emissive, gauss(h, w, lx, ground_y, 1.8 * s, 0.35 * s), colour, strength * 1.6)


def mirror(layer, ground_line):
    """`layer` reflected about a per-column ground row, blurred into the vertical
    streaks of a wet surface; rows above the line are zero."""
    h, w = layer.shape[:2]
    ys = np.arange(h, dtype=np.float32)[:, None]
    src = np.clip(2 * ground_line[None, :] - ys, 0, h - 1).astype(np.int32)
    mirrored = layer[src, np.arange(w)[None, :]]
    below = (ys > ground_line[None, :] + 0.5).astype(np.float32)
    if mirrored.ndim == 3:
        below = below[..., None]
    return blur(mirrored * below, 2.0, 10)


def lamp_reflection(img, lx, ly, ground_y, s, wetness, colour=SODIUM, strength=1.0):
    """The long shimmering streak a bright light throws on wet asphalt."""
    h, w = img.shape[:2]
    ry = ground_y + (ground_y - ly)
    streak = gauss(h, w, lx, (ground_y + ry) / 2 + 0.2 * s, 0.22 * s, max(ry - ground_y, 1) * 0.45)
    add_light(img, streak * wetness, colour, 0.55 * strength)
    add_light(img, gauss(h, w, lx, ry, 0.5 * s, 0.9 * s) * wetness, colour, 0.25 * strength)


def saloon_car(img, emissive, cam, front_x, z, body=rgb("#0b0d12"), tint=rgb("#ffc98a"), sidelights=True):
    """A late-1930s saloon in side view facing left, measured in metres: long bonnet behind an
    upright grille, a fastback roof, pontoon fenders whose arches follow the wheels, running
    boards between them. Glossy black paint shows a bright band of fog above a sharp horizon
    and a warm rim from the lamps. Returns its mask and the ground row."""
    h, w = img.shape[:2]
    s = cam.scale(z)
    gx, gy = cam.project(front_x, 0, z)
    ys = np.arange(h, dtype=np.float32)[:, None]

    def pt(u, v):
        return (gx + u * s, gy - v * s)

    def shape(points, smooth=True):
        return polygon_mask(h, w, [[pt(u, v) for u, v in points]], smooth=smooth)

    def row(v):
        return gy - v * s

    def gloss(mask, top, bottom, horizon, strength):
        """Paint on a panel that rounds from `top` to `bottom`: above the horizon it mirrors the lit fog."""
        t = np.clip((ys - row(top)) / max(row(bottom) - row(top), 1), 0, 1)
        band = np.clip((horizon - t) * 14, 0, 1) * (0.35 + 0.65 * np.clip(t / horizon, 0, 1))
        add_light(img, mask * band, rgb("#8b93a6"), strength)
        add_light(img, mask * np.clip(1 - t * 3.5, 0, 1) * 0.6, tint, strength * 0.5)

    wheel_r = 0.37
    wheels = (0.80, 3.70)
    shell = shape([(0.14, 0.40), (0.14, 0.40), (0.20, 0.70), (0.27, 1.03), (0.27, 1.03), (0.9, 1.07), (1.6, 1.11),
                   (1.66, 1.12), (1.66, 1.12), (1.98, 1.47), (2.22, 1.57), (2.8, 1.60), (3.25, 1.55), (3.6, 1.40),
                   (4.1, 1.10), (4.5, 0.78), (4.68, 0.48), (4.66, 0.40), (4.66, 0.40)])
    paint(img, shell, body)
    gloss(shell, 1.12, 0.40, 0.42, 0.22)
    add_light(img, edge_light(shell, (0.35, -1.0), 0.55, 0.35), tint)

    glass_front = shape([(2.06, 1.12), (2.12, 1.38), (2.28, 1.49), (2.76, 1.51), (2.76, 1.12)], smooth=False)
    glass_rear = shape([(2.86, 1.12), (2.86, 1.51), (3.18, 1.48), (3.44, 1.37), (3.66, 1.12)], smooth=False)
    windscreen = shape([(1.70, 1.13), (1.98, 1.45), (2.02, 1.44), (1.76, 1.13)], smooth=False)
    glass = np.maximum.reduce([glass_front, glass_rear])
    paint(img, glass, rgb("#10151e"))
    add_light(img, glass * np.clip((row(1.22) - ys) / (0.3 * s), 0, 1), rgb("#9aa2b4"), 0.16)
    add_light(img, edge_light(glass, (0.3, -1.0), 0.5, 0.3), rgb("#d8d1c0"))
    add_light(img, windscreen, rgb("#d8d1c0"), 0.18)
    chrome = rgb("#d8d1c0")
    for pts in ([(0.55, 1.085), (3.95, 1.085)], [(2.81, 1.12), (2.81, 1.52)]):
        add_light(img, line_mask(h, w, [pt(*p) for p in pts], max(0.018 * s, 1.0)), chrome, 0.45)
    for u in (1.98, 2.82, 3.64):
        img *= 1 - (line_mask(h, w, [pt(u, 0.42), pt(u - 0.03 if u > 3 else u, 1.08)], max(0.012 * s, 1.0)) * 0.7)[..., None]
    for u in (2.62, 3.0):
        add_light(img, line_mask(h, w, [pt(u, 0.98), pt(u + 0.12, 0.98)], max(0.03 * s, 1.2)), chrome, 0.5)
    for i in range(6):  # bonnet louvres
        u = 0.85 + i * 0.1
        add_light(img, line_mask(h, w, [pt(u, 0.93), pt(u + 0.05, 1.01)], max(0.012 * s, 1.0)), chrome, 0.22)
    grille = shape([(0.14, 0.42), (0.20, 0.70), (0.27, 1.02), (0.31, 1.02), (0.24, 0.70), (0.19, 0.42)], smooth=False)
    paint(img, grille, chrome * 0.35)
    add_light(img, edge_light(grille, (-1.0, -0.3), 0.7, 0.3), chrome)

    for u in wheels:
        wheel(img, *pt(u, wheel_r), wheel_r * s, tint)

    front_fender = shape([(0.10, 0.38), (0.16, 0.55), (0.32, 0.74), (0.58, 0.86), (0.86, 0.89), (1.12, 0.84),
                          (1.36, 0.68), (1.58, 0.50), (1.80, 0.38), (1.80, 0.38), (1.62, 0.33), (1.32, 0.35),
                          (1.24, 0.48), (1.12, 0.64), (0.94, 0.74), (0.70, 0.75), (0.50, 0.66), (0.38, 0.50),
                          (0.33, 0.36), (0.33, 0.36)])
    rear_fender = shape([(3.18, 0.33), (3.18, 0.33), (3.30, 0.56), (3.48, 0.74), (3.72, 0.83), (3.98, 0.80),
                         (4.20, 0.66), (4.34, 0.48), (4.40, 0.33), (4.40, 0.33), (4.24, 0.34), (4.16, 0.52),
                         (3.98, 0.68), (3.72, 0.73), (3.48, 0.64), (3.34, 0.44), (3.30, 0.33)])
    board = shape([(1.62, 0.30), (3.30, 0.30), (3.30, 0.37), (1.62, 0.37)], smooth=False)
    for part in (front_fender, rear_fender):
        paint(img, part, body * 1.05)
        gloss(part, 0.89, 0.33, 0.5, 0.26)
        add_light(img, edge_light(part, (0.2, -1.0), 0.8, 0.35), tint)
    paint(img, board, rgb("#07080a"))
    add_light(img, edge_light(board, (0.0, -1.0), 0.5, 0.2), chrome)

    lamp = shape([(0.20, 0.98), (0.26, 1.04), (0.40, 1.05), (0.52, 1.00), (0.40, 0.95), (0.26, 0.94)])
    paint(img, lamp, chrome * 0.3)
    add_light(img, edge_light(lamp, (0.2, -1.0), 1.0, 0.3), chrome)
    bumpers = np.maximum.reduce([shape([(-0.06, 0.30), (0.24, 0.30), (0.24, 0.38), (-0.06, 0.38)]),
                                 shape([(4.52, 0.33), (4.86, 0.33), (4.86, 0.41), (4.52, 0.41)]),
                                 shape([(0.1, 0.33), (0.3, 0.36), (0.3, 0.4), (0.1, 0.37)], smooth=False),
                                 shape([(4.4, 0.36), (4.62, 0.36), (4.62, 0.39), (4.4, 0.4)], smooth=False)])
    paint(img, bumpers, chrome * 0.35)
    add_light(img, edge_light(bumpers, (0.0, -1.0), 1.0, 0.3), chrome)

    car = np.maximum.reduce([shell, front_fender, rear_fender, board, bumpers, lamp])
    for u in wheels:
        car = np.maximum(car, ellipse_mask(h, w, *pt(u, wheel_r), wheel_r * s, wheel_r * s))
    # the car shades the ground beneath it
    under = gauss(h, w, gx + 2.3 * s, gy, 2.4 * s, 0.06 * s)
    img *= (1 - np.clip(under, 0, 1) * 0.8)[..., None]
    if sidelights:
        hx, hy = pt(0.22, 0.99)
        add_light(emissive, glow(h, w, hx, hy, 0.05 * s), WARM_WHITE, 0.9)
        tx, ty = pt(4.33, 0.62)
        tail = ellipse_mask(h, w, tx, ty, 0.03 * s, 0.05 * s)
        paint(img, tail, TAIL_RED)
        add_light(emissive, tail, TAIL_RED, 0.9)
        add_light(emissive, glow(h, w, tx, ty, 0.1 * s), TAIL_RED, 0.5)
    return car, gy


def wheel(img, cx, cy, r, tint):
    """Tyre with a sheen on its sidewall, a painted disc wheel, a chrome trim ring and hubcap."""
    h, w = img.shape[:2]
    tyre = ellipse_mask(h, w, cx, cy, r, r)
    paint(img, tyre, rgb("#050506"))
    sidewall = np.clip(tyre - ellipse_mask(h, w, cx, cy, r * 0.9, r * 0.9), 0, 1)
    add_light(img, edge_light(tyre, (0.3, -1.0), 0.35, max(r / 40, 0.25)), tint)
    add_light(img, sidewall * 0.3, rgb("#3a3b40"), 0.5)
    disc = ellipse_mask(h, w, cx, cy, r * 0.66, r * 0.66)
    paint(img, disc, rgb("#0d1016"))
    ring = np.clip(disc - ellipse_mask(h, w, cx, cy, r * 0.6, r * 0.6), 0, 1)
    add_light(img, ring, rgb("#b9b2a4"), 0.5)
    hub = ellipse_mask(h, w, cx, cy, r * 0.3, r * 0.3)
    paint(img, hub, rgb("#6f6a61"))
    add_light(img, gauss(h, w, cx - r * 0.08, cy - r * 0.1, r * 0.08), tint, 0.9)
    add_light(img, edge_light(hub, (0.3, -1.0), 0.6, max(r / 60, 0.2)), rgb("#fff1d8"))
