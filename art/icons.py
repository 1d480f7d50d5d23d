"""Application icon set: the gold serif "V" badge of the page's title bar.

The badge is drawn at every size from the same proportions as the page's
28 px badge (corner radius 8, 1 px border, 17 px letter), each size rendered
on its own so that small icons stay sharp.
"""
import io
import os
import struct
import subprocess

import numpy as np
from PIL import Image

from common import ICONS, font, grid, rgb, save, text_mask

BADGE = 28.0  # the page's badge size in CSS pixels; all proportions refer to it
TOP, BOTTOM = rgb("#1b1d24"), rgb("#0c0d11")
GOLD_RGB = rgb("#d9b25a")
LETTER_FONT = "C059-Bold.otf"  # a bold book serif close to Georgia
ICO_ORDER = (32, 16, 24, 48, 64, 256)
ICNS_TYPES = (("icp4", 16), ("icp5", 32), ("ic07", 128), ("ic08", 256), ("ic09", 512))


def rounded_square(n, inset, radius):
    """Anti-aliased coverage of a rounded square inset by `inset` pixels (signed distance)."""
    ys, xs = grid(n, n)
    c = (n - 1) / 2
    half = n / 2 - inset
    qx = np.abs(xs - c) - (half - radius)
    qy = np.abs(ys - c) - (half - radius)
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    dist = outside + inside - radius
    return np.clip(0.5 - dist, 0, 1)


def gradient_155deg(n):
    """CSS linear-gradient(155deg, TOP, BOTTOM) over an n x n box."""
    ys, xs = grid(n, n)
    a = np.radians(155)
    dx, dy = np.sin(a), -np.cos(a)
    length = n * (abs(np.sin(a)) + abs(np.cos(a)))
    t = np.clip(((xs - n / 2) * dx + (ys - n / 2) * dy) / length + 0.5, 0, 1)
    return TOP * (1 - t[..., None]) + BOTTOM * t[..., None]


def badge(n):
    unit = n / BADGE
    radius = 8 * unit
    border = max(1.0, unit * 0.6)
    outer = rounded_square(n, 0, radius)
    inner = rounded_square(n, border, radius - border)
    colour = gradient_155deg(n)
    # inset 0 1px 0 rgba(255,255,255,.05): a faint light line along the top inside edge
    top_line = inner - np.roll(inner, max(1, round(unit / 2)), axis=0)
    colour += np.clip(top_line, 0, 1)[..., None] * 0.05
    ring = np.clip(outer - inner, 0, 1)[..., None]
    colour = colour * (1 - ring * 0.5) + GOLD_RGB * ring * 0.5
    letter = text_mask(n, n, "V", font(LETTER_FONT, max(8, round(17 * unit * 1.08))), n / 2, n / 2 + 0.02 * n)
    colour = colour * (1 - letter[..., None]) + GOLD_RGB * letter[..., None]
    rgba = np.dstack([colour, outer])
    return Image.fromarray((np.clip(rgba, 0, 1) * 255 + 0.5).astype(np.uint8), "RGBA")


def write_png_set(images):
    save(images[32], os.path.join(ICONS, "32x32.png"))
    save(images[128], os.path.join(ICONS, "128x128.png"))
    save(images[256], os.path.join(ICONS, "128x128@2x.png"))


def write_ico(images, tmp):
    """Six PNG entries in a fixed order; icotool keeps PNG data when given --raw."""
    args = ["icotool", "-c", "-o", os.path.join(ICONS, "icon.ico")]
    for n in ICO_ORDER:
        path = os.path.join(tmp, f"ico-{n}.png")
        images[n].save(path)
        args.append(f"--raw={path}")
    subprocess.run(args, check=True)
    print("wrote icons/icon.ico", ICO_ORDER)


def write_icns(images):
    """Apple icon file: 'icns' + total length, then (type, length, PNG bytes) chunks."""
    chunks = b""
    for kind, n in ICNS_TYPES:
        buf = io.BytesIO()
        images[n].save(buf, "PNG", optimize=True)
        data = buf.getvalue()
        chunks += kind.encode() + struct.pack(">I", len(data) + 8) + data
    with open(os.path.join(ICONS, "icon.icns"), "wb") as f:
        f.write(b"icns" + struct.pack(">I", len(chunks) + 8) + chunks)
    print("wrote icons/icon.icns", [k for k, _ in ICNS_TYPES])


def main(tmp):
    sizes = sorted(set(ICO_ORDER) | {128} | {n for _, n in ICNS_TYPES})
    images = {n: badge(n) for n in sizes}
    write_png_set(images)
    write_ico(images, tmp)
    write_icns(images)


if __name__ == "__main__":
    import sys
    main(sys.argv[1] if len(sys.argv) > 1 else "/tmp")
