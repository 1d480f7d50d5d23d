"""A small one-point-perspective camera and the night-street elements that the
background and the splash picture share: lamps, wet-asphalt reflections and an
old saloon car seen from the side."""
import numpy as np

from common import add_light, blur, ellipse_mask, gauss, glow, paint, polygon_mask, rgb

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
    light_cone(emissive, lx, ly, by, s, colour, 0.16 * brightness)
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


def saloon_car(img, emissive, cam, front_x, z, body=rgb("#0c0f14"), tint=rgb("#ffc98a"), sidelights=True):
    """A 1930s saloon in side view facing left: long bonnet, upright grille, separate
    fenders over big wheels, running boards. Returns its mask and the ground row."""
    h, w = img.shape[:2]
    s = cam.scale(z)
    length, height = 4.9 * s, 1.7 * s
    gx, gy = cam.project(front_x, 0, z)
    ys = np.arange(h, dtype=np.float32)[:, None]

    def pt(u, v):
        return (gx + u * length, gy - v * height)

    def shape(points, smooth=True):
        return polygon_mask(h, w, [[pt(u, v) for u, v in points]], smooth=smooth)

    def top_light(mask, drop, strength):
        edge = np.clip(mask - np.roll(mask, max(1, int(drop * height)), axis=0), 0, 1)
        add_light(img, blur(edge, 1.0, 1.4) * mask, tint, strength)

    cabin = shape([(0.36, 0.60), (0.36, 0.60), (0.40, 0.90), (0.43, 0.955), (0.55, 0.97), (0.70, 0.955),
                   (0.78, 0.90), (0.84, 0.72), (0.93, 0.58), (0.985, 0.46), (0.99, 0.33), (0.99, 0.33),
                   (0.30, 0.30), (0.30, 0.30)])
    bonnet = shape([(0.02, 0.34), (0.02, 0.34), (0.03, 0.60), (0.05, 0.63), (0.20, 0.645), (0.38, 0.64),
                    (0.38, 0.64), (0.38, 0.30), (0.38, 0.30)])
    grille = shape([(0.005, 0.30), (0.01, 0.56), (0.03, 0.63), (0.05, 0.60), (0.05, 0.30)], smooth=False)
    front_fender = shape([(-0.02, 0.22), (-0.005, 0.34), (0.04, 0.44), (0.12, 0.50), (0.22, 0.49),
                          (0.30, 0.40), (0.36, 0.26), (0.40, 0.19), (0.40, 0.19), (0.10, 0.20)])
    rear_fender = shape([(0.64, 0.19), (0.64, 0.19), (0.68, 0.34), (0.75, 0.45), (0.84, 0.47), (0.92, 0.40),
                         (0.96, 0.28), (0.965, 0.20), (0.965, 0.20)])
    running_board = shape([(0.34, 0.17), (0.68, 0.17), (0.68, 0.215), (0.34, 0.215)], smooth=False)
    wheel_r = 0.205 * height
    wheels = [pt(0.17, 0.0), pt(0.815, 0.0)]

    for part in (cabin, bonnet, grille):
        paint(img, part, body)
    body_mask = np.maximum.reduce([cabin, bonnet, grille])
    # glossy paint: the upper flanks catch the foggy sky, a crisp line marks the waist
    flank = np.clip((gy - 0.48 * height - ys) / (0.16 * height), 0, 1)
    add_light(img, body_mask * flank, rgb("#5a6170"), 0.18)
    top_light(cabin, 0.03, 0.4)
    top_light(bonnet, 0.025, 0.45)
    waist = [pt(u, 0.60) for u in np.linspace(0.05, 0.86, 24)]
    add_light(img, blur(polygon_mask(h, w, [waist + [(x, y + 0.01 * height) for x, y in waist[::-1]]]), 0.7)
              * body_mask, rgb("#e9dcc2"), 0.45)

    glass_front = shape([(0.405, 0.62), (0.435, 0.86), (0.46, 0.905), (0.585, 0.915), (0.585, 0.62)], smooth=False)
    glass_rear = shape([(0.605, 0.62), (0.605, 0.915), (0.70, 0.905), (0.75, 0.84), (0.775, 0.74), (0.79, 0.62)], smooth=False)
    glass = np.maximum(glass_front, glass_rear)
    paint(img, glass, rgb("#141b26"))
    add_light(img, glass * np.clip((gy - 0.78 * height - ys) / (0.1 * height), 0, 1), rgb("#8d93a3"), 0.18)
    door_line = shape([(0.595, 0.30), (0.6, 0.30), (0.6, 0.92), (0.595, 0.92)], smooth=False)
    img *= 1 - door_line[..., None] * 0.6

    for cx, cy in wheels:
        wheel(img, cx, cy - wheel_r, wheel_r, tint)
    for fender in (front_fender, rear_fender):
        paint(img, fender, body * 1.1)
        top_light(fender, 0.04, 0.5)
        sheen = np.clip((gy - 0.30 * height - ys) / (0.15 * height), 0, 1)
        add_light(img, fender * sheen, rgb("#5a6170"), 0.12)
    paint(img, running_board, rgb("#07080a"))
    top_light(running_board, 0.01, 0.35)

    chrome = rgb("#d8d1c0")
    grille_bars = np.zeros((h, w), np.float32)
    for i in range(4):
        u = 0.012 + i * 0.009
        grille_bars = np.maximum(grille_bars, shape([(u, 0.33), (u + 0.003, 0.33), (u + 0.006, 0.58), (u + 0.003, 0.58)], smooth=False))
    add_light(img, grille_bars, chrome, 0.35)
    bumpers = np.maximum(shape([(-0.035, 0.22), (0.03, 0.22), (0.03, 0.27), (-0.035, 0.27)], smooth=False),
                         shape([(0.95, 0.21), (1.02, 0.21), (1.02, 0.26), (0.95, 0.26)], smooth=False))
    paint(img, bumpers, chrome * 0.45)
    top_light(bumpers, 0.015, 0.8)
    handle = shape([(0.545, 0.565), (0.575, 0.565), (0.575, 0.552), (0.545, 0.552)], smooth=False)
    paint(img, handle, chrome * 0.7)

    hx, hy = pt(0.06, 0.57)
    lamp = polygon_mask(h, w, [[(hx + 0.04 * height * np.cos(a) * (1.4 if np.cos(a) < 0 else 0.8), hy + 0.04 * height * np.sin(a))
                                for a in np.linspace(0, 2 * np.pi, 48, endpoint=False)]])
    paint(img, lamp, chrome * 0.75)
    car = np.maximum.reduce([body_mask, front_fender, rear_fender, running_board, bumpers, lamp])
    for cx, cy in wheels:
        car = np.maximum(car, ellipse_mask(h, w, cx, cy - wheel_r, wheel_r, wheel_r))
    if sidelights:
        add_light(emissive, glow(h, w, hx - 0.02 * height, hy, 0.05 * height), WARM_WHITE, 0.9)
        tx, ty = pt(0.965, 0.40)
        tail = ellipse_mask(h, w, tx, ty, 0.008 * length, 0.03 * height)
        paint(img, tail, TAIL_RED)
        add_light(emissive, tail, TAIL_RED, 0.9)
        add_light(emissive, glow(h, w, tx, ty, 0.06 * height), TAIL_RED, 0.5)
    return car, gy


def wheel(img, cx, cy, r, tint):
    """Tyre, spoked rim and hubcap."""
    h, w = img.shape[:2]
    paint(img, ellipse_mask(h, w, cx, cy, r, r), rgb("#050607"))
    paint(img, ellipse_mask(h, w, cx, cy, r * 0.66, r * 0.66), rgb("#2b2c2f"))
    spokes = np.zeros((h, w), np.float32)
    for a in np.linspace(0, np.pi, 8, endpoint=False):
        dx, dy = np.cos(a) * r * 0.64, np.sin(a) * r * 0.64
        spokes = np.maximum(spokes, polygon_mask(h, w, [[(cx - dx - dy * 0.04, cy - dy + dx * 0.04), (cx + dx - dy * 0.04, cy + dy + dx * 0.04),
                                                         (cx + dx + dy * 0.04, cy + dy - dx * 0.04), (cx - dx + dy * 0.04, cy - dy - dx * 0.04)]]))
    add_light(img, spokes, rgb("#8e887c"), 0.5)
    paint(img, ellipse_mask(h, w, cx, cy, r * 0.24, r * 0.24), rgb("#bdb6a7") * 0.7)
    add_light(img, gauss(h, w, cx - r * 0.06, cy - r * 0.08, r * 0.07), tint, 0.8)
    rim_light = np.clip(ellipse_mask(h, w, cx, cy, r, r) - ellipse_mask(h, w, cx, cy + r * 0.06, r, r), 0, 1)
    add_light(img, rim_light, tint, 0.35)
