"""Page background: a foggy night courtyard between tall apartment blocks.

The camera looks down the courtyard; blocks stand left and right, a lower
house closes it at the back. Lamps and a lit entrance on the right light the
fog and the wet asphalt; an old saloon stands in the middle. The left half is
kept nearly black for the page's text.
"""
import os

import numpy as np

from common import ASSETS, add_light, blur, fractal_noise, gauss, glow, grain, paint, polygon_mask, rgb, save, to_image
from scene import SODIUM, WARM_WHITE, Camera, lamp_reflection, mirror, saloon_car, street_lamp

W, H = 1672, 941
CAM = Camera(W, H, vx=930, vy=500, focal=1100, eye=1.6)
LEFT_X, RIGHT_X, BACK_Z = -13.3, 8.3, 29.3   # walls of the courtyard, metres
BACK_HEIGHT = 12.0
FOG = rgb("#181c24")
SKY_TOP, SKY_LOW = rgb("#07090d"), rgb("#2b2a2e")
WALL = rgb("#15181e")
WINDOW_COLOURS = [rgb("#ffb865"), rgb("#ffcf8a"), rgb("#ffa24a"), rgb("#f6dcae"), rgb("#8fb4ff")]
ENTRANCE_Z = (16.5, 18.2)


def sky(img, depth):
    ys = np.arange(H, dtype=np.float32)[:, None, None] / H
    img[:] = SKY_TOP + (SKY_LOW - SKY_TOP) * np.clip(ys * 1.8, 0, 1)
    depth[:] = 400.0


def distant_towers(img, emissive, depth, rng):
    """Silhouettes of far blocks above the back house, mostly swallowed by fog."""
    for x0, width, top in ((-9, 7, 38), (-1, 6, 30), (5, 9, 45), (15, 7, 34)):
        z = 70.0
        corners = [(x0, 0, z), (x0 + width, 0, z), (x0 + width, top, z), (x0, top, z)]
        m = polygon_mask(H, W, [CAM.quad(corners)])
        paint(img, m, WALL * 0.6)
        depth[m > 0.5] = z
        windows_on_plane(emissive, rng, lambda u, v: (x0 + u, v, z), width, top, lit=0.10, brightness=0.5)


def windows_on_plane(emissive, rng, to_world, width, height, lit, brightness, img=None, keep_clear=None):
    """A grid of windows on one facade; `to_world(u, v)` maps facade metres to the world.
    `keep_clear` (u0, u1, v1) leaves room for a doorway or an arch."""
    cols = int(width // 3.2)
    rows = int((height - 1.0) // 3.0)
    for r in range(rows):
        for c in range(cols):
            u0 = 0.9 + c * 3.2 + (width - cols * 3.2) / 2
            v0 = 1.2 + r * 3.0 + 0.9
            if keep_clear and keep_clear[0] < u0 + 1.4 and u0 < keep_clear[1] and v0 < keep_clear[2]:
                continue
            quad = CAM.quad([to_world(u0, v0), to_world(u0 + 1.4, v0), to_world(u0 + 1.4, v0 + 1.7), to_world(u0, v0 + 1.7)])
            if max(p[1] for p in quad) < -5 or min(p[1] for p in quad) > H:
                continue
            m = polygon_mask(H, W, [quad])
            if img is not None:
                paint(img, m, rgb("#0b0d12"))
                # a stone sill that catches the light and a lintel above
                sill = CAM.quad([to_world(u0 - 0.12, v0 - 0.14), to_world(u0 + 1.52, v0 - 0.14),
                                 to_world(u0 + 1.52, v0), to_world(u0 - 0.12, v0)])
                lintel = CAM.quad([to_world(u0 - 0.06, v0 + 1.7), to_world(u0 + 1.46, v0 + 1.7),
                                   to_world(u0 + 1.46, v0 + 1.9), to_world(u0 - 0.06, v0 + 1.9)])
                paint(img, polygon_mask(H, W, [sill]), WALL * 1.9)
                paint(img, polygon_mask(H, W, [lintel]), WALL * 1.35)
            if rng.random() < lit:
                colour = WINDOW_COLOURS[rng.integers(len(WINDOW_COLOURS))]
                level = brightness * rng.uniform(0.35, 1.0)
                pane = m * (1 - window_frame(to_world, u0, v0))
                if img is not None:
                    paint(img, pane, colour * level * 0.8)
                add_light(emissive, pane, colour, level * 0.7)


def window_frame(to_world, u0, v0):
    """The dark cross of a window's frame: a centre post and a transom."""
    post = CAM.quad([to_world(u0 + 0.65, v0), to_world(u0 + 0.75, v0), to_world(u0 + 0.75, v0 + 1.7), to_world(u0 + 0.65, v0 + 1.7)])
    transom = CAM.quad([to_world(u0, v0 + 1.2), to_world(u0 + 1.4, v0 + 1.2), to_world(u0 + 1.4, v0 + 1.28), to_world(u0, v0 + 1.28)])
    return polygon_mask(H, W, [post, transom])


def back_house(img, emissive, depth, rng):
    z = BACK_Z
    corners = [(LEFT_X, 0, z), (RIGHT_X, 0, z), (RIGHT_X, BACK_HEIGHT, z), (LEFT_X, BACK_HEIGHT, z)]
    m = polygon_mask(H, W, [CAM.quad(corners)])
    paint(img, m, WALL)
    depth[m > 0.5] = z
    windows_on_plane(emissive, rng, lambda u, v: (LEFT_X + u, v, z), RIGHT_X - LEFT_X, BACK_HEIGHT,
                     lit=0.33, brightness=1.0, img=img, keep_clear=(-2.1 - LEFT_X, 2.1 - LEFT_X, 4.3))
    # a cornice along the roof and string courses between the storeys
    for y0, y1, shade in ((BACK_HEIGHT - 0.45, BACK_HEIGHT, 1.7), (BACK_HEIGHT - 0.65, BACK_HEIGHT - 0.45, 0.55),
                          (3.05, 3.3, 1.4), (6.05, 6.3, 1.4), (9.05, 9.3, 1.4)):
        band = CAM.quad([(LEFT_X, y0, z), (RIGHT_X, y0, z), (RIGHT_X, y1, z), (LEFT_X, y1, z)])
        paint(img, polygon_mask(H, W, [band]) * m, WALL * shade)
    archway(img, emissive, z)


def arch_outline(cx, half_width, spring, z, scale=1.0, base=0.0):
    """A round-headed arch on the plane at depth z: straight jambs up to `spring`, a half circle above."""
    pts = [(cx - half_width * scale, base, z)]
    for a in np.linspace(np.pi, 0, 24):
        pts.append((cx + half_width * scale * np.cos(a), base + (spring - base) * scale + half_width * scale * np.sin(a), z))
    pts.append((cx + half_width * scale, base, z))
    return CAM.quad(pts)


def archway(img, emissive, z):
    """The passage through the back house: a stone ring, a dark vault, the lit street beyond."""
    ring = polygon_mask(H, W, [arch_outline(0, 1.85, 2.2, z)])
    opening = polygon_mask(H, W, [arch_outline(0, 1.5, 2.2, z)])
    far = polygon_mask(H, W, [arch_outline(0, 1.5, 2.2, z, scale=0.62)])
    paint(img, ring, WALL * 1.6)
    ys = np.arange(H, dtype=np.float32)[:, None]
    top = CAM.project(0, 3.7, z)[1]
    bottom = CAM.project(0, 0, z)[1]
    vault = np.clip((ys - top) / max(bottom - top, 1), 0, 1)
    paint(img, opening, rgb("#0c0b0b") * (0.7 + 0.8 * vault[..., None]))
    paint(img, far, SODIUM * 0.55)
    add_light(emissive, far, SODIUM, 0.45)
    add_light(emissive, opening * (1 - far) * vault, SODIUM, 0.08)


def side_block(img, emissive, depth, rng, x_wall, z_near, lit):
    """A tall block whose facade runs along the courtyard at x = x_wall."""
    top = 40.0
    corners = [(x_wall, 0, z_near), (x_wall, 0, BACK_Z), (x_wall, top, BACK_Z), (x_wall, top, z_near)]
    m = polygon_mask(H, W, [CAM.quad(corners)])
    paint(img, m, WALL * 0.9)
    xs = np.arange(W, dtype=np.float32)
    wall_depth = CAM.f * x_wall / np.where(np.abs(xs - CAM.vx) < 1, 1, xs - CAM.vx)
    depth[m > 0.5] = np.broadcast_to(wall_depth, (H, W))[m > 0.5]
    # storey lines give the facade its scale
    for storey in range(1, 14):
        y = storey * 3.0
        band = CAM.quad([(x_wall, y, z_near), (x_wall, y, BACK_Z), (x_wall, y + 0.25, BACK_Z), (x_wall, y + 0.25, z_near)])
        paint(img, polygon_mask(H, W, [band]) * m, WALL * 1.25)
    windows_on_plane(emissive, rng, lambda u, v: (x_wall, v, z_near + u), BACK_Z - z_near, top,
                     lit=lit, brightness=0.9, img=img)
    return m


def entrance(img, emissive, depth):
    """The lit doorway of the right block: warm light, a canopy lamp, two steps."""
    z0, z1 = ENTRANCE_Z
    x = RIGHT_X
    door = CAM.quad([(x, 0.3, z0), (x, 0.3, z1), (x, 2.6, z1), (x, 2.6, z0)])
    frame = CAM.quad([(x, 0.0, z0 - 0.4), (x, 0.0, z1 + 0.4), (x, 3.1, z1 + 0.4), (x, 3.1, z0 - 0.4)])
    paint(img, polygon_mask(H, W, [frame]), rgb("#2a221b"))
    dm = polygon_mask(H, W, [door])
    ys = np.arange(H, dtype=np.float32)[:, None]
    dy0, dy1 = min(p[1] for p in door), max(p[1] for p in door)
    warmth = np.clip((ys - dy0) / (dy1 - dy0), 0, 1)
    paint(img, dm, WARM_WHITE * 0.95)
    img -= (dm * warmth * 0.35)[..., None] * rgb("#00304a")
    add_light(emissive, dm, WARM_WHITE, 1.0)
    canopy = CAM.quad([(x, 3.1, z0 - 0.6), (x - 1.2, 3.0, z0 - 0.6), (x - 1.2, 3.0, z1 + 0.6), (x, 3.1, z1 + 0.6)])
    paint(img, polygon_mask(H, W, [canopy]), rgb("#0a0b0e"))
    lx, ly = CAM.project(x - 0.5, 2.85, (z0 + z1) / 2)
    s = CAM.scale((z0 + z1) / 2)
    add_light(emissive, glow(H, W, lx, ly, 0.25 * s), WARM_WHITE, 1.4)
    add_light(emissive, glow(H, W, lx, ly, 2.2 * s, power=1.5), SODIUM, 0.45)
    for step in range(2):
        st = CAM.quad([(x, 0.15 * (step + 1), z0 - 0.3 + 0.0), (x - 0.6 + step * 0.3, 0.15 * (step + 1), z0 - 0.3),
                       (x - 0.6 + step * 0.3, 0.15 * (step + 1), z1 + 0.3), (x, 0.15 * (step + 1), z1 + 0.3)])
        paint(img, polygon_mask(H, W, [st]), rgb("#6b5236") * (0.6 + 0.3 * step))
    gx, gy = CAM.project(x - 1.5, 0, (z0 + z1) / 2)
    add_light(emissive, gauss(H, W, gx, gy, 3.2 * s, 0.7 * s), SODIUM, 0.55)
    return CAM.project(x, 0, (z0 + z1) / 2)


def cobbles(ground_depth):
    """Setts in running bond, seen in perspective: (stone, dome) where `stone` is 1 on a stone and
    0 in a joint, `dome` rises towards a stone's middle. Far away, where a stone is only a few
    pixels, both fade to their average so the pattern never shimmers."""
    xs = np.arange(W, dtype=np.float32)[None, :]
    z = np.minimum(ground_depth, 1e3)
    wx = (xs - CAM.vx) * z / CAM.f
    length, width = 0.16, 0.11
    # hand-laid: each course is shifted by its own amount and the joints wander a little
    warp = fractal_noise(H, W, 40, seed=14, octaves=2) - 0.5
    v = z / length + warp * 0.25
    offsets = np.random.default_rng(15).uniform(0, 1, 4096).astype(np.float32)
    u = wx / width + offsets[np.floor(v).astype(np.int64) % 4096] + warp * 0.3
    fu, fv = u - np.floor(u), v - np.floor(v)
    edge = np.minimum(np.minimum(fu, 1 - fu) * width, np.minimum(fv, 1 - fv) * length)  # metres to a joint
    px_per_m_rows = CAM.f * CAM.eye / np.maximum(z, 1e-3) ** 2
    footprint = 1.0 / np.maximum(np.minimum(px_per_m_rows, CAM.f / z), 1e-3)  # metres per pixel
    stone = np.clip((edge - 0.012) / np.maximum(footprint, 1e-4) + 0.5, 0, 1)
    dome = np.clip(edge / (0.5 * width), 0, 1) ** 0.7
    detail = np.clip((0.045 / np.maximum(footprint, 1e-4) - 2.0) / 3.0, 0, 1)
    rng = np.random.default_rng(13)
    shade = rng.uniform(0.75, 1.25, 4096).astype(np.float32)
    cell = (np.floor(u).astype(np.int64) * 7919 + np.floor(v).astype(np.int64) * 104729) % 4096
    tone = shade[cell]
    return (stone * detail + 0.8 * (1 - detail), dome * detail + 0.55 * (1 - detail),
            tone * detail + (1 - detail))


def ground(img, depth):
    """Wet cobbles: dark setts with water in the joints and puddles where the reflections are
    strongest. Returns the wetness and the stones' domes (for the lamps' sheen)."""
    ground_depth = CAM.ground_depth()[:, None]
    world_x = (np.arange(W, dtype=np.float32)[None, :] - CAM.vx) * np.minimum(ground_depth, 1e4) / CAM.f
    is_ground = (ground_depth < BACK_Z) & (world_x > LEFT_X) & (world_x < RIGHT_X)
    stone, dome, tone = cobbles(np.broadcast_to(ground_depth, (H, W)))
    tex = fractal_noise(H, W, 60, seed=11)
    base = rgb("#0e1116") * ((0.8 + 0.4 * tex) * (0.45 + 0.55 * stone) * tone)[..., None]
    img[is_ground] = base[is_ground]
    depth[is_ground] = np.broadcast_to(ground_depth, (H, W))[is_ground]
    puddles = fractal_noise(H, W, 140, seed=12, octaves=3)
    ys = np.arange(H, dtype=np.float32)[:, None]
    # stone tops dry first; the joints and the puddles keep the water
    wet = np.clip((puddles - 0.35) * 2.5, 0, 1) * 0.75 + 0.25
    wet = np.maximum(wet * (0.55 + 0.45 * (1 - stone)), np.clip((puddles - 0.6) * 4, 0, 1))
    return wet * is_ground * np.clip((ys - CAM.vy) / 40, 0, 1), dome * stone * is_ground


def cobble_sheen(img, emissive, domes):
    """The lamps' light caught on the rounded tops of the stones."""
    light = blur(emissive, 30).mean(axis=2, keepdims=True)
    img += light * (domes ** 3)[..., None] * rgb("#ffcf96") * 0.9


def base_line():
    """Per column, the row where the ground meets the walls (the mirror line of the reflections)."""
    xs = np.arange(W, dtype=np.float32)
    back = CAM.project(0, 0, BACK_Z)[1]
    dx = xs - CAM.vx
    side_x = np.where(dx < 0, LEFT_X, RIGHT_X)
    z = np.where(np.abs(dx) > 1, CAM.f * side_x / np.where(np.abs(dx) > 1, dx, 1), BACK_Z)
    return np.where(z < BACK_Z, CAM.vy + CAM.f * CAM.eye / np.maximum(z, 1e-3), back)


def fog(img, depth, emissive):
    """Depth fog, thicker near the ground and lit from within by the lights."""
    noise = fractal_noise(H, W, 260, seed=21, octaves=3)
    ys = np.arange(H, dtype=np.float32)[:, None]
    low = np.clip(1.0 - np.abs(ys - CAM.vy - 40) / 420, 0, 1)
    amount = 1 - np.exp(-depth / 60.0)
    amount = np.clip(amount * (0.55 + 0.6 * noise) + low * 0.12 * noise, 0, 0.85)
    lit_fog = FOG + blur(emissive, 60) * 1.2
    img[:] = img * (1 - amount[..., None]) + lit_fog * amount[..., None]


def left_shadow(img):
    """Keep the left half nearly black so the page's text reads over it."""
    xs = np.arange(W, dtype=np.float32)[None, :] / W
    shade = 0.18 + 0.82 * np.clip((xs - 0.18) / 0.42, 0, 1) ** 1.4
    img *= shade[..., None]


def grade(img):
    """Cool shadows, warm lights, a soft roll-off instead of clipping."""
    img[:] = 1 - np.exp(-np.maximum(img - 0.025, 0) * 1.35)
    lum = img.mean(axis=2, keepdims=True)
    img += rgb("#0b1220") * (1 - lum) * 0.25


def night_street(seed, left_block, lamps, car, with_entrance):
    """The courtyard at night, shared by the background and the splash picture.

    `left_block` is (z_near, lit) of the left facade, `lamps` a list of (x, z, arm, brightness),
    `car` (front_x, z, sidelights) of the parked saloon."""
    rng = np.random.default_rng(seed)
    img = np.zeros((H, W, 3), np.float32)
    emissive = np.zeros_like(img)
    depth = np.zeros((H, W), np.float32)
    sky(img, depth)
    distant_towers(img, emissive, depth, rng)
    back_house(img, emissive, depth, rng)
    side_block(img, emissive, depth, rng, LEFT_X, z_near=left_block[0], lit=left_block[1])
    side_block(img, emissive, depth, rng, RIGHT_X, z_near=11.0, lit=0.2 if with_entrance else 0.22)
    if with_entrance:
        entrance(img, emissive, depth)
    wetness, domes = ground(img, depth)
    lit = [(street_lamp(img, emissive, CAM, x, z, arm=arm, brightness=b), z) for x, z, arm, b in lamps]
    img += emissive * 0.5
    reflections = mirror(emissive, base_line())
    car_x, car_z, sidelights = car
    body, car_ground = saloon_car(img, emissive, CAM, front_x=car_x, z=car_z, sidelights=sidelights)
    depth[body > 0.5] = car_z
    fog(img, depth, emissive)
    img += reflections * wetness[..., None] * 0.6
    for (lx, ly, by), z in lit:
        lamp_reflection(img, lx, ly, by, CAM.scale(z), wetness)
    img *= 1 - (mirror(body, np.full(W, car_ground, np.float32)) * wetness * 0.5)[..., None]
    cobble_sheen(img, emissive, domes)
    img += blur(emissive, 5) * 0.45 + blur(emissive, 36) * 0.35
    return img


def paint_background():
    img = night_street(7, left_block=(14.0, 0.06),
                       lamps=((-4.0, 15.0, 0.9, 1.0), (2.8, 25.0, 0.9, 0.8), (6.6, 10.5, -0.9, 1.1)),
                       car=(-3.4, 8.8, True), with_entrance=True)
    left_shadow(img)
    grade(img)
    img += grain(H, W, seed=3, amount=0.007)
    return img


def main():
    save(to_image(paint_background()), os.path.join(ASSETS, "bg.png"))


if __name__ == "__main__":
    main()
