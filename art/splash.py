"""Splash picture: "VALDORO" in embossed gold capitals with "RP" beneath,
over the night street, a dark saloon parked in the lower right."""
import os

import numpy as np

from bg import (H, W, CAM, LEFT_X, RIGHT_X, back_house, base_line, cobble_sheen, distant_towers, fog, grade, ground,
                side_block, sky)
from common import ASSETS, add_light, blur, font, grain, line_mask, polygon_mask, rgb, save, text_mask, to_image
from scene import lamp_reflection, mirror, saloon_car, street_lamp

TITLE_FONT = "P052-Bold.otf"  # Palatino-like capitals
GOLD_DARK = rgb("#6b4a16")
GOLD_MID = rgb("#d9b25a")
GOLD_LIGHT = rgb("#fff1c9")


def street():
    rng = np.random.default_rng(17)
    img = np.zeros((H, W, 3), np.float32)
    emissive = np.zeros_like(img)
    depth = np.zeros((H, W), np.float32)
    sky(img, depth)
    distant_towers(img, emissive, depth, rng)
    back_house(img, emissive, depth, rng)
    side_block(img, emissive, depth, rng, LEFT_X, z_near=12.0, lit=0.18)
    side_block(img, emissive, depth, rng, RIGHT_X, z_near=11.0, lit=0.22)
    wetness, domes = ground(img, depth)
    lamps = [(street_lamp(img, emissive, CAM, x, z, arm=arm, brightness=b), z)
             for x, z, arm, b in ((-6.0, 13.0, 0.9, 1.0), (-5.0, 22.0, 0.9, 0.8), (5.5, 16.0, -0.9, 1.0))]
    img += emissive * 0.5
    reflections = mirror(emissive, base_line())
    car, car_ground = saloon_car(img, emissive, CAM, front_x=0.9, z=6.6, sidelights=False)
    depth[car > 0.5] = 6.6
    fog(img, depth, emissive)
    img += reflections * wetness[..., None] * 0.6
    for (lx, ly, by), z in lamps:
        lamp_reflection(img, lx, ly, by, CAM.scale(z), wetness)
    img *= 1 - (mirror(car, np.full(W, car_ground, np.float32)) * wetness * 0.5)[..., None]
    cobble_sheen(img, emissive, domes)
    img += blur(emissive, 5) * 0.45 + blur(emissive, 36) * 0.35
    return img


def vignette(img):
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float32)
    d = ((xs - W * 0.45) / (W * 0.7)) ** 2 + ((ys - H * 0.4) / (H * 0.75)) ** 2
    img *= np.clip(1.05 - d * 0.55, 0.25, 1)[..., None]
    # a darker band behind the lettering so the gold stands out
    band = np.exp(-((ys - H * 0.36) / (H * 0.2)) ** 2) * np.exp(-((xs - W * 0.5) / (W * 0.38)) ** 2)
    img *= (1 - 0.55 * band)[..., None]


def gold(mask, relief):
    """Embossed gold: a vertical metal gradient lit from the upper left through a height map."""
    height = blur(mask, relief)
    gy, gx = np.gradient(height)
    shine = np.clip(-(gx * 0.6 + gy * 0.8) * relief * 2.2, -1, 1)
    ys = np.arange(H, dtype=np.float32)[:, None]
    rows = np.where(mask.max(axis=1) > 0.5)[0]
    top, bottom = rows.min(), rows.max()
    t = np.clip((ys - top) / max(bottom - top, 1), 0, 1)
    # bright top, a dark horizon in the middle, warm again at the foot: polished metal
    metal = np.where(t < 0.5, 1 - 0.9 * t, 0.55 + 0.6 * (t - 0.5))[..., None]
    base = GOLD_DARK + (GOLD_MID - GOLD_DARK) * np.clip(metal * 1.1, 0, 1)
    lit = base + np.clip(shine, 0, 1)[..., None] * (GOLD_LIGHT - base) * 0.85
    return lit * (1 + np.clip(shine, -1, 0)[..., None] * 0.6)


def emboss(img, mask, relief):
    """Shadow under the letters, a warm glow around them, then the gold itself."""
    shadow = blur(np.roll(mask, (6, 4), axis=(0, 1)), 5)
    img *= (1 - shadow * 0.75)[..., None]
    add_light(img, blur(mask, 28), rgb("#d9a04a"), 0.25)
    m = mask[..., None]
    img[:] = img * (1 - m) + gold(mask, relief) * m


def ornaments(cy_rule):
    """Two fine rules with diamond ends either side of the small line, and a thin line above the name."""
    mask = np.zeros((H, W), np.float32)
    cx = W / 2
    for side in (-1, 1):
        x_in, x_out = cx + side * 120, cx + side * 420
        mask = np.maximum(mask, line_mask(H, W, [(x_in, cy_rule), (x_out, cy_rule)], 2.2))
        mask = np.maximum(mask, line_mask(H, W, [(x_in + side * 30, cy_rule + 8), (x_out - side * 60, cy_rule + 8)], 1.2))
        for x, r in ((x_out, 9), (x_in, 6)):
            mask = np.maximum(mask, polygon_mask(H, W, [[(x - r, cy_rule), (x, cy_rule - r), (x + r, cy_rule), (x, cy_rule + r)]]))
    return mask


def title(img):
    cy = H * 0.34
    name = text_mask(H, W, "VALDORO", font(TITLE_FONT, 190), W / 2, cy, tracking=26)
    ring = np.clip(blur(name, 3.5) * 3 - 0.15, 0, 1) - name  # a hairline double outline
    outline = np.clip(ring, 0, 1) * (blur(name, 3.5) < 0.55)
    rp = text_mask(H, W, "RP", font(TITLE_FONT, 84), W / 2, cy + 175, tracking=30)
    rules = ornaments(cy + 175)
    emboss(img, np.clip(name + outline * 0.9, 0, 1), relief=3.0)
    emboss(img, np.clip(rp + rules, 0, 1), relief=2.0)


def main():
    img = street()
    vignette(img)
    grade(img)
    title(img)
    img += grain(H, W, seed=5, amount=0.007)
    save(to_image(img), os.path.join(ASSETS, "splash.png"))


if __name__ == "__main__":
    main()
