"""Shared drawing helpers for the launcher artwork.

Pictures are painted as float32 arrays in 0..1 (H x W x 3 colour, H x W masks);
shapes are rasterised with Pillow at a higher resolution and reduced, which
gives anti-aliased edges without any vector library.
"""
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "ui", "assets")
ICONS = os.path.join(ROOT, "icons")
FONT_DIR = "/usr/share/fonts/opentype/urw-base35"

GOLD = (0xD9 / 255, 0xB2 / 255, 0x5A / 255)
GOLD_SOFT = (0xE7 / 255, 0xC9 / 255, 0x88 / 255)


def rgb(hex_colour):
    """'#rrggbb' -> float triple."""
    h = hex_colour.lstrip("#")
    return np.array([int(h[i:i + 2], 16) / 255 for i in (0, 2, 4)], np.float32)


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


# --- blurs and noise -------------------------------------------------------

def _box_blur_axis(a, r, axis):
    if r < 1:
        return a
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis, dtype=np.float64)
    hi = np.take(c, np.arange(2 * r + 1, c.shape[axis]), axis=axis)
    lo = np.take(c, np.arange(0, c.shape[axis] - 2 * r - 1), axis=axis)
    return ((hi - lo) / (2 * r + 1)).astype(np.float32)


def blur(a, sigma_x, sigma_y=None):
    """Gaussian-like blur (three box passes) of a 2-D or H x W x C array."""
    sigma_y = sigma_x if sigma_y is None else sigma_y
    out = a.astype(np.float32)
    for axis, sigma in ((1, sigma_x), (0, sigma_y)):
        r = int(round(sigma * 0.87))  # three passes of width 2r+1 give ~sigma
        for _ in range(3):
            out = _box_blur_axis(out, r, axis)
    return out


def fractal_noise(h, w, scale, seed, octaves=4):
    """Smooth value noise in 0..1; `scale` is the size of the largest blobs in pixels."""
    rng = np.random.default_rng(seed)
    total = np.zeros((h, w), np.float32)
    amp_sum = 0.0
    for o in range(octaves):
        cell = max(scale / (2 ** o), 2)
        gh, gw = int(h / cell) + 3, int(w / cell) + 3
        grid = rng.random((gh, gw)).astype(np.float32)
        layer = np.asarray(Image.fromarray(grid, "F").resize(
            (int(gw * cell), int(gh * cell)), Image.BICUBIC))[:h, :w]
        amp = 0.5 ** o
        total += layer * amp
        amp_sum += amp
    total /= amp_sum
    lo, hi = np.percentile(total, (1, 99))
    return np.clip((total - lo) / (hi - lo), 0, 1)


def grain(h, w, seed, amount):
    return np.random.default_rng(seed).normal(0, amount, (h, w, 1)).astype(np.float32)


# --- light -----------------------------------------------------------------

def grid(h, w):
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    return ys, xs


def glow(h, w, cx, cy, rx, ry=None, power=2.0):
    """Soft radial falloff, 1 at the centre, ~0 at a few radii."""
    ry = rx if ry is None else ry
    ys, xs = grid(h, w)
    d2 = ((xs - cx) / rx) ** 2 + ((ys - cy) / ry) ** 2
    return 1.0 / (1.0 + d2 ** (power / 2) * 4.0)


def gauss(h, w, cx, cy, sx, sy=None):
    sy = sx if sy is None else sy
    ys, xs = grid(h, w)
    return np.exp(-(((xs - cx) / sx) ** 2 + ((ys - cy) / sy) ** 2) / 2)


def add_light(img, weight, colour, strength=1.0):
    img += weight[..., None] * (np.asarray(colour, np.float32) * strength)


def paint(img, mask, colour):
    """Cover `img` with `colour` (a triple or an H x W x 3 array) where `mask` is 1."""
    m = mask[..., None]
    img *= 1 - m
    img += m * np.asarray(colour, np.float32)


# --- rim light -------------------------------------------------------------

def shift(a, dx, dy):
    """out[p] = a[p + (dx, dy)] in whole pixels."""
    return np.roll(a, (-int(round(dy)), -int(round(dx))), axis=(0, 1))


def box_of(mask, pad):
    rows = np.nonzero(mask.max(axis=1) > 0.002)[0]
    cols = np.nonzero(mask.max(axis=0) > 0.002)[0]
    if len(rows) == 0:
        return None
    return (slice(max(rows[0] - pad, 0), min(rows[-1] + pad + 1, mask.shape[0])),
            slice(max(cols[0] - pad, 0), min(cols[-1] + pad + 1, mask.shape[1])))


def rim(mask, direction, reach, soft):
    """Coverage of the band `reach` pixels deep along the edges that face `direction`."""
    d = np.asarray(direction, np.float32)
    d /= np.linalg.norm(d)
    outside = blur(1 - mask, soft) if soft > 0 else 1 - mask
    return mask * shift(outside, d[0] * reach, d[1] * reach)


def edge_light(mask, direction, strength, width=1.0):
    """A crisp hot line on the very edge and a softer glow a little way in."""
    out = np.zeros_like(mask)
    b = box_of(mask, int(40 * width))
    if b is None:
        return out
    m = mask[b]
    out[b] = strength * (rim(m, direction, 2.0 * width, 0.6 * width) * 0.7
                         + rim(m, direction, 6.0 * width, 2.5 * width) * 0.3
                         + rim(m, direction, 15.0 * width, 7.0 * width) * 0.1)
    return out


# --- shapes ----------------------------------------------------------------

SUPERSAMPLE = 4


def catmull_rom(points, closed=True, steps=14):
    """Smooth closed (or open) curve through `points`; a point given twice stays a corner."""
    pts = [np.asarray(p, np.float64) for p in points]
    n = len(pts)
    out = []
    last = n if closed else n - 1
    for i in range(last):
        p0 = pts[(i - 1) % n] if closed or i > 0 else pts[0]
        p1, p2 = pts[i], pts[(i + 1) % n]
        p3 = pts[(i + 2) % n] if closed or i + 2 < n else pts[-1]
        if np.allclose(p1, p2):
            continue
        for t in np.linspace(0, 1, steps, endpoint=False):
            t2, t3 = t * t, t * t * t
            out.append(0.5 * ((2 * p1) + (-p0 + p2) * t
                              + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2
                              + (-p0 + 3 * p1 - 3 * p2 + p3) * t3))
    if not closed:
        out.append(pts[-1])
    return [tuple(p) for p in out]


def polygon_mask(h, w, polygons, smooth=False):
    """Anti-aliased mask of one or more polygons (lists of (x, y))."""
    s = SUPERSAMPLE
    if smooth:
        polygons = [catmull_rom(p) for p in polygons]
    flat = np.array([pt for poly in polygons for pt in poly], np.float64)
    x0 = max(int(np.floor(flat[:, 0].min())) - 2, 0)
    y0 = max(int(np.floor(flat[:, 1].min())) - 2, 0)
    x1 = min(int(np.ceil(flat[:, 0].max())) + 2, w)
    y1 = min(int(np.ceil(flat[:, 1].max())) + 2, h)
    mask = np.zeros((h, w), np.float32)
    if x1 <= x0 or y1 <= y0:
        return mask
    canvas = Image.new("L", ((x1 - x0) * s, (y1 - y0) * s), 0)
    draw = ImageDraw.Draw(canvas)
    for poly in polygons:
        draw.polygon([((x - x0) * s, (y - y0) * s) for x, y in poly], fill=255)
    small = canvas.reduce(s)
    mask[y0:y1, x0:x1] = np.asarray(small, np.float32) / 255
    return mask


def ellipse_mask(h, w, cx, cy, rx, ry):
    return polygon_mask(h, w, [[(cx + rx * np.cos(a), cy + ry * np.sin(a))
                                for a in np.linspace(0, 2 * np.pi, 96, endpoint=False)]])


def line_mask(h, w, points, width):
    """Anti-aliased polyline of the given width."""
    s = SUPERSAMPLE
    canvas = Image.new("L", (w * s, h * s), 0)
    ImageDraw.Draw(canvas).line([(x * s, y * s) for x, y in points], fill=255,
                                width=max(1, int(round(width * s))), joint="curve")
    return np.asarray(canvas.reduce(s), np.float32) / 255


def text_mask(h, w, text, fnt, cx, cy, tracking=0.0):
    """Mask of `text` whose ink box is centred on (cx, cy); tracking in pixels between letters."""
    s = SUPERSAMPLE
    big = ImageFont.truetype(fnt.path, fnt.size * s)
    widths = [big.getlength(ch) for ch in text]
    canvas = Image.new("L", (w * s, h * s), 0)
    draw = ImageDraw.Draw(canvas)
    x = 0.0
    for ch, cw in zip(text, widths):
        draw.text((x, 0), ch, font=big, fill=255)
        x += cw + tracking * s
    box = canvas.getbbox()
    if box is None:
        return np.zeros((h, w), np.float32)
    ink = canvas.crop(box)
    placed = Image.new("L", (w * s, h * s), 0)
    placed.paste(ink, (int(cx * s - (box[2] - box[0]) / 2), int(cy * s - (box[3] - box[1]) / 2)))
    return np.asarray(placed.reduce(s), np.float32) / 255


# --- output ----------------------------------------------------------------

def to_image(img, mode="RGB"):
    a = np.clip(img, 0, 1) * 255 + 0.5
    return Image.fromarray(a.astype(np.uint8), mode)


def save(image, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path, optimize=True)
    print("wrote", os.path.relpath(path, ROOT), image.size, image.mode)
