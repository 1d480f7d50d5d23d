"""Splash picture: "VALDORO" in chamfered, engraved gold capitals with "RP" beneath between
deco rules, over the night street, a dark saloon parked in the lower right."""
import os

import numpy as np
from PIL import Image, ImageFilter

from bg import H, W, grade, night_street
from common import ASSETS, add_light, blur, font, grain, line_mask, polygon_mask, rgb, save, text_mask, to_image

TITLE_FONT = "P052-Bold.otf"  # Palatino-like capitals
GOLD_DARK = rgb("#6b4a16")
GOLD_MID = rgb("#d9b25a")
GOLD_LIGHT = rgb("#fff1c9")


def vignette(img):
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float32)
    d = ((xs - W * 0.45) / (W * 0.7)) ** 2 + ((ys - H * 0.4) / (H * 0.75)) ** 2
    img *= np.clip(1.05 - d * 0.55, 0.25, 1)[..., None]
    # a darker band behind the lettering so the gold stands out
    band = np.exp(-((ys - H * 0.36) / (H * 0.2)) ** 2) * np.exp(-((xs - W * 0.5) / (W * 0.38)) ** 2)
    img *= (1 - 0.55 * band)[..., None]


def erode(mask, radius):
    """The mask shrunk by `radius` pixels (a square minimum filter), crisp at its new edge."""
    if radius < 1:
        return mask
    im = Image.fromarray((np.clip(mask, 0, 1) * 255).astype(np.uint8), "L")
    return np.asarray(im.filter(ImageFilter.MinFilter(2 * radius + 1)), np.float32) / 255


def chamfer(mask, depth):
    """A height map that rises over `depth` pixels from each edge: cut, faceted letters."""
    height = sum(erode(mask, k) for k in range(1, depth + 1)) / depth
    return blur(height, 0.8)


def gold(mask, depth):
    """Polished gold on chamfered letters: the facets mirror a night sky (a bright band high up,
    a dark horizon, warm ground light below) and catch a sharp highlight from the upper left."""
    height = chamfer(mask, depth)
    gy, gx = np.gradient(height)
    k = depth * 1.2
    nx, ny = -gx * k, -gy * k
    nz = np.ones_like(nx)
    norm = np.sqrt(nx * nx + ny * ny + nz * nz)
    nx, ny, nz = nx / norm, ny / norm, nz / norm
    ys = np.arange(H, dtype=np.float32)[:, None]
    rows = np.where(mask.max(axis=1) > 0.5)[0]
    top, bottom = rows.min(), rows.max()
    # the reflected direction picks a row of the surroundings: facets facing up see the sky
    t = np.clip((ys - top) / max(bottom - top, 1) + ny * 0.9, -0.2, 1.2)
    env = np.interp(t, [-0.2, 0.15, 0.42, 0.5, 0.62, 1.0, 1.2], [1.0, 0.95, 0.62, 0.2, 0.5, 0.85, 0.7])
    base = GOLD_DARK + (GOLD_MID - GOLD_DARK) * np.clip(env * 1.15, 0, 1)[..., None]
    light = np.array([-0.55, -0.65, 0.52], np.float32)
    light /= np.linalg.norm(light)
    diffuse = np.clip(nx * light[0] + ny * light[1] + nz * light[2], 0, 1)
    half = light + np.array([0, 0, 1], np.float32)
    half /= np.linalg.norm(half)
    spec = np.clip(nx * half[0] + ny * half[1] + nz * half[2], 0, 1) ** 60
    lit = base * (0.55 + 0.6 * diffuse)[..., None] + (GOLD_LIGHT * spec[..., None]) * 0.9
    return lit


def inline(mask, inset, width):
    """An engraved line running inside the broad strokes."""
    outer = erode(mask, inset)
    return np.clip(outer - erode(outer, width), 0, 1) * erode(mask, inset + width + 2).max()


def emboss(img, mask, depth, groove=None):
    """Shadow under the letters, a warm glow around them, then the gold itself, with an
    engraved inline where the strokes are broad enough."""
    shadow = blur(np.roll(mask, (7, 5), axis=(0, 1)), 6)
    img *= (1 - shadow * 0.8)[..., None]
    add_light(img, blur(mask, 30), rgb("#d9a04a"), 0.22)
    metal = gold(mask, depth)
    if groove is not None:
        metal *= (1 - groove * 0.65)[..., None]
        metal += (np.roll(groove, (1, 1), axis=(0, 1)) * (1 - groove))[..., None] * GOLD_LIGHT * 0.35
    m = mask[..., None]
    img[:] = img * (1 - m) + metal * m


def sparkle(img, x, y, size):
    """A four-pointed glint where the light strikes a corner of the gold."""
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float32)
    dx, dy = np.abs(xs - x) + 0.5, np.abs(ys - y) + 0.5
    star = np.exp(-dx / size) * np.exp(-dy / 1.2) + np.exp(-dy / size) * np.exp(-dx / 1.2)
    star += np.exp(-(dx * dx + dy * dy) / (size * 0.5) ** 2) * 0.8
    add_light(img, np.clip(star, 0, 1.5), GOLD_LIGHT, 0.9)


def ornaments(cy_rule):
    """Fine rules with stepped deco ends either side of the small line."""
    mask = np.zeros((H, W), np.float32)
    cx = W / 2
    for side in (-1, 1):
        x_in, x_out = cx + side * 118, cx + side * 430
        mask = np.maximum(mask, line_mask(H, W, [(x_in, cy_rule), (x_out, cy_rule)], 2.2))
        mask = np.maximum(mask, line_mask(H, W, [(x_in + side * 24, cy_rule + 8), (x_out - side * 70, cy_rule + 8)], 1.2))
        mask = np.maximum(mask, line_mask(H, W, [(x_in + side * 24, cy_rule - 8), (x_out - side * 70, cy_rule - 8)], 1.2))
        for x, r in ((x_out, 10), (x_in, 6)):
            mask = np.maximum(mask, polygon_mask(H, W, [[(x - r, cy_rule), (x, cy_rule - r), (x + r, cy_rule), (x, cy_rule + r)]]))
        for step in (1, 2, 3):  # a stepped terminal after the outer diamond
            x = x_out + side * (12 + step * 9)
            hgt = 14 - step * 4
            mask = np.maximum(mask, line_mask(H, W, [(x, cy_rule - hgt), (x, cy_rule + hgt)], 2.0))
    return mask


def sunburst(img, cx, cy, radius):
    """Thin deco rays fanning out behind the name, fading with distance."""
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float32)
    ang = np.arctan2(ys - cy, xs - cx)
    dist = np.hypot(xs - cx, ys - cy)
    rays = np.clip(1 - np.abs(((ang / (np.pi / 36)) % 1.0) - 0.5) * 2 * dist / 60, 0, 1)
    upper = np.clip(-(ys - cy) / 40, 0, 1)
    fade = np.clip(dist / 180, 0, 1) * np.clip(1 - dist / radius, 0, 1) ** 1.5
    add_light(img, rays * upper * fade, GOLD_MID, 0.10)


def title(img):
    cy = H * 0.34
    sunburst(img, W / 2, cy + 175, 640)
    name = text_mask(H, W, "VALDORO", font(TITLE_FONT, 190), W / 2, cy, tracking=26)
    ring = np.clip(blur(name, 3.5) * 3 - 0.15, 0, 1) - name  # a hairline double outline
    outline = np.clip(ring, 0, 1) * (blur(name, 3.5) < 0.55)
    rp = text_mask(H, W, "RP", font(TITLE_FONT, 84), W / 2, cy + 175, tracking=30)
    rules = ornaments(cy + 175)
    emboss(img, np.clip(name + outline * 0.9, 0, 1), depth=7, groove=inline(name, 8, 2))
    emboss(img, np.clip(rp + rules, 0, 1), depth=4)
    for x, y, size in ((W / 2 - 420, cy - 58, 9), (W / 2 + 236, cy - 62, 7)):
        sparkle(img, x, y, size)


def main():
    img = night_street(17, left_block=(12.0, 0.18),
                       lamps=((-6.0, 13.0, 0.9, 1.0), (-5.0, 22.0, 0.9, 0.8), (5.5, 16.0, -0.9, 1.0)),
                       car=(0.9, 6.6, False), with_entrance=False)
    vignette(img)
    grade(img)
    title(img)
    img += grain(H, W, seed=5, amount=0.007)
    save(to_image(img), os.path.join(ASSETS, "splash.png"))


if __name__ == "__main__":
    main()
