"""The setup's welcome and finish picture (NSIS's 164 x 314 side picture): the page's night
street and its two figures, darkened towards the bottom, under the gold "V" badge and the name.

Painted at three times the size and reduced, from the page's own pictures, so the setup looks
like the launcher it installs. Written as a 24-bit BMP, the one format NSIS takes for it.
"""
import os

import numpy as np
from PIL import Image

from common import ASSETS, ROOT, font, rgb, text_mask, to_image

W, H = 164, 314
S = 3  # supersampling
GOLD_LIGHT = rgb("#fff1c9")
GOLD_MID = rgb("#d9b25a")
GOLD_DARK = rgb("#8a6424")
INK = rgb("#0c0d11")
OUT = os.path.join(ROOT, "packaging", "setup-finish.bmp")


def street(w, h):
    """The page's background, cropped round its lit archway and scaled to fill w x h."""
    bg = Image.open(os.path.join(ASSETS, "bg.png")).convert("RGB")
    crop_w = bg.height * w / h
    left = bg.width * 0.5 - crop_w / 2
    part = bg.crop((int(left), 0, int(left + crop_w), bg.height)).resize((w, h), Image.LANCZOS)
    return np.asarray(part, np.float32) / 255


def figures(img):
    """The two figures of the page, standing on the picture's lower edge."""
    hero = Image.open(os.path.join(ASSETS, "hero.png")).convert("RGBA")
    h, w = img.shape[:2]
    height = int(h * 0.62)
    width = int(hero.width * height / hero.height)
    hero = hero.resize((width, height), Image.LANCZOS)
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    layer.paste(hero, ((w - width) // 2, h - height), hero)
    a = np.asarray(layer, np.float32) / 255
    img[:] = img * (1 - a[..., 3:]) + a[..., :3] * a[..., 3:]


def shade(img):
    """Darker at the top, behind the lettering, and at the bottom, where NSIS's text is not."""
    h = img.shape[0]
    ys = np.linspace(0, 1, h, dtype=np.float32)[:, None, None]
    top = np.clip(1 - ys / 0.45, 0, 1) ** 1.5
    bottom = np.clip((ys - 0.85) / 0.15, 0, 1) ** 2
    img[:] = img * (1 - 0.75 * top - 0.5 * bottom) + INK * (0.75 * top + 0.5 * bottom)


def gold(img, mask):
    """Gold ink, light at the top of each stroke and dark at its foot."""
    h = img.shape[0]
    ys = np.linspace(0, 1, h, dtype=np.float32)[:, None, None]
    colour = GOLD_LIGHT * (1 - ys) + GOLD_MID * ys
    m = mask[..., None]
    img[:] = img * (1 - m) + colour * m


def badge(img, cx, cy, size):
    """The title bar's badge: a dark rounded square with a gold border and a serif "V"."""
    h, w = img.shape[:2]
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    half, radius = size / 2, size * 8 / 28
    qx = np.maximum(np.abs(xs - cx) - (half - radius), 0)
    qy = np.maximum(np.abs(ys - cy) - (half - radius), 0)
    d = np.sqrt(qx ** 2 + qy ** 2) - radius
    inside = np.clip(0.5 - d, 0, 1)[..., None]
    border = np.clip(1 - np.abs(d + S * 0.6) / (S * 0.6), 0, 1)[..., None]
    img[:] = img * (1 - inside) + INK * inside
    img[:] = img * (1 - border) + GOLD_DARK * border
    letter = text_mask(h, w, "V", font("C059-Bold.otf", int(size * 17 / 28)), cx, cy)
    gold(img, letter)


def main():
    w, h = W * S, H * S
    img = street(w, h)
    figures(img)
    shade(img)
    badge(img, w / 2, h * 0.12, 40 * S)
    name = text_mask(h, w, "VALDORO", font("P052-Bold.otf", 25 * S), w / 2, h * 0.25, tracking=2 * S)
    gold(img, name)
    small = text_mask(h, w, "ROLEPLAY", font("P052-Roman.otf", 9 * S), w / 2, h * 0.31, tracking=4 * S)
    img[:] = img * (1 - 0.8 * small[..., None]) + GOLD_MID * 0.8 * small[..., None]
    picture = to_image(img).resize((W, H), Image.LANCZOS)
    picture.save(OUT, "BMP")
    print("wrote", os.path.relpath(OUT, ROOT), picture.size, picture.mode)


if __name__ == "__main__":
    main()
