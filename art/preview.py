"""Shows the artwork as the page does: bg.png under the page's tints, hero.png in its box.

Writes a 1040 x 600 picture (the window's size) to the path given, for looking at
the pictures together while working on them.
"""
import os
import sys

import numpy as np
from PIL import Image

from common import ASSETS, blur

WIN_W, WIN_H = 1040, 600


def ramp(positions, n):
    """Piecewise-linear values over n samples from (fraction, value) stops."""
    fs, vs = zip(*positions)
    return np.interp(np.linspace(0, 1, n), fs, vs).astype(np.float32)


def stage_background():
    bg = Image.open(os.path.join(ASSETS, "bg.png"))
    scale = max(WIN_W / bg.width, WIN_H / bg.height)
    size = (round(bg.width * scale), round(bg.height * scale))
    bg = bg.resize(size, Image.LANCZOS)
    left, top = (size[0] - WIN_W) // 2, (size[1] - WIN_H) // 2
    img = np.asarray(bg.crop((left, top, left + WIN_W, top + WIN_H)), np.float32) / 255
    ink = np.array([11, 12, 15], np.float32) / 255
    dark = np.array([9, 10, 13], np.float32) / 255
    across = ramp([(0, .95), (.3, .74), (.5, .6), (.72, .76), (1, .92)], WIN_W)[None, :, None]
    img = img * (1 - across) + ink * across
    up = ramp([(0, .95), (.15, .32), (.34, 0), (1, 0)], WIN_H)[::-1][:, None, None]
    img = img * (1 - up) + dark * up
    down = ramp([(0, .55), (.12, 0), (1, 0)], WIN_H)[:, None, None]
    img = img * (1 - down) + dark * down
    ys, xs = np.mgrid[0:WIN_H, 0:WIN_W].astype(np.float32)
    d = np.sqrt(((xs - .19 * WIN_W) / (.6 * WIN_W)) ** 2 + ((ys - .3 * WIN_H) / (.55 * WIN_H)) ** 2)
    accent = np.clip(1 - d / .6, 0, 1)[..., None] * .10
    img = img * (1 - accent) + np.array([217, 178, 90], np.float32) / 255 * accent
    return img


def place_hero(img):
    hero = Image.open(os.path.join(ASSETS, "hero.png"))
    box_w, box_h = WIN_W * .54, WIN_H * .96
    scale = min(box_w / hero.width, box_h / hero.height)
    size = (round(hero.width * scale), round(hero.height * scale))
    hero = np.asarray(hero.resize(size, Image.LANCZOS), np.float32) / 255
    x0, y0 = WIN_W - size[0], WIN_H - size[1]
    alpha = hero[..., 3] * np.clip(np.linspace(1, 0, size[1])[:, None] / .06, 0, 1)
    shadow = np.zeros((WIN_H, WIN_W), np.float32)
    shadow[y0:, x0:] = alpha
    shadow = np.roll(blur(shadow, 17), 18, axis=0) * .78
    img *= (1 - shadow)[..., None]
    region = img[y0:, x0:]
    region[:] = region * (1 - alpha[..., None]) + hero[..., :3] * alpha[..., None]
    return img


def main(out):
    img = place_hero(stage_background())
    Image.fromarray((np.clip(img, 0, 1) * 255 + .5).astype(np.uint8)).save(out)


if __name__ == "__main__":
    main(sys.argv[1])
