"""The pair of figures on the right of the page, on a transparent background.

Film-noir lighting: the pair stands against a warm light behind them to the
right and a cold one behind to the left, so both are almost black and are
read from their outlines. Each figure is drawn in centimetres from its own
feet (real body measurements keep the proportions honest) and mapped to
pixels. Every part is an outline drawn back to front; the light is a rim that
runs along the edges facing each lamp, bright and crisp on the outer
silhouette and faint inside it, where a sleeve lies over a coat. Faces stay in
the shadow of the brims: the man's profile and the woman's jaw catch the rim,
his cigar glows and smokes.
"""
import os

import numpy as np

from common import (ASSETS, blur, box_of, catmull_rom, edge_light, fractal_noise, gauss, line_mask, polygon_mask,
                    rgb, rim, save, shift, to_image)

W, H = 1122, 1402

WARM = rgb("#ffc88e")
COOL = rgb("#8ea6cf")
EMBER = rgb("#ff6a1e")
SMOKE = rgb("#bdb6ab")

KEY = (1.0, -0.45)    # towards the warm light, behind the pair on the right
FILL = (-1.0, -0.3)   # towards the cold light, behind on the left

COAT = rgb("#0b0c0f")
LINING = rgb("#07070a")
SUIT = rgb("#0e0f14")
VEST = rgb("#0a0b0e")
SHIRT = rgb("#252321")
TIE = rgb("#1c0a0e")
SKIN = rgb("#0d0907")
HAIR = rgb("#0a0807")
HAT = rgb("#0f0f13")
SHOE = rgb("#08080a")
HER_SUIT = rgb("#0d0b11")

_CLOTH = fractal_noise(H, W, 90, seed=31, octaves=5)


def stroke(points, width):
    return line_mask(H, W, catmull_rom(points, closed=False, steps=10), width)


def capsule(p0, p1, r0, r1, steps=10):
    """A rounded limb segment (a finger's phalanx, a forearm) as an outline."""
    p0, p1 = np.asarray(p0, np.float64), np.asarray(p1, np.float64)
    u = (p1 - p0) / max(np.linalg.norm(p1 - p0), 1e-6)
    a0 = np.arctan2(u[1], u[0])
    pts = [tuple(p1 + r1 * np.array([np.cos(a), np.sin(a)])) for a in np.linspace(a0 - np.pi / 2, a0 + np.pi / 2, steps)]
    pts += [tuple(p0 + r0 * np.array([np.cos(a), np.sin(a)])) for a in np.linspace(a0 + np.pi / 2, a0 + 3 * np.pi / 2, steps)]
    return pts


class Figure:
    """One figure: straight colour and coverage, painted back to front in body centimetres
    (x to the viewer's right of the figure's centre line, y up from the floor)."""

    def __init__(self, cx, floor, px_per_cm):
        self.cx, self.floor, self.s = cx, floor, px_per_cm
        self.rgb = np.zeros((H, W, 3), np.float32)
        self.alpha = np.zeros((H, W), np.float32)
        self.key_gain = np.ones((H, W), np.float32)

    def at(self, x, y):
        return (self.cx + x * self.s, self.floor - y * self.s)

    def outline(self, points, smooth=True):
        px = [self.at(x, y) for x, y in points]
        return polygon_mask(H, W, [catmull_rom(px) if smooth else px])

    def line(self, points, width_cm):
        return stroke([self.at(x, y) for x, y in points], width_cm * self.s)

    def blob(self, x, y, r_cm):
        cx, cy = self.at(x, y)
        return gauss(H, W, cx, cy, r_cm * self.s)

    def limb(self, joints, radii):
        """Union of capsules through `joints` (cm) with the given radii (cm)."""
        m = np.zeros((H, W), np.float32)
        for (p0, p1), (r0, r1) in zip(zip(joints, joints[1:]), zip(radii, radii[1:])):
            pts = capsule(self.at(*p0), self.at(*p1), r0 * self.s, r1 * self.s)
            m = np.maximum(m, polygon_mask(H, W, [pts]))
        return m

    def part(self, points, colour, inner=0.1, smooth=True, mask=None, texture=0.0):
        """One piece of cloth or skin; its own edges catch a faint rim (`inner`) so that it
        reads against what it lies on. Returns its mask."""
        if mask is None:
            mask = self.outline(points, smooth)
        b = box_of(mask, 2)
        if b is None:
            return mask
        m = mask[b][..., None]
        col = np.broadcast_to(np.asarray(colour, np.float32), m.shape[:2] + (3,)).copy()
        if texture:
            col *= (1 + texture * (_CLOTH[b] - 0.5))[..., None]
        self.rgb[b] = self.rgb[b] * (1 - m) + col * m
        self.alpha[b] = self.alpha[b] * (1 - mask[b]) + mask[b]
        if inner:
            self.add(edge_light(mask, KEY, inner, 0.7), WARM)
        return mask

    def add(self, weight, colour, strength=1.0):
        b = box_of(np.abs(weight), 0)
        if b is not None:
            self.rgb[b] += weight[b][..., None] * (np.asarray(colour, np.float32) * strength)

    def shade(self, weight, amount):
        self.rgb *= (1 - np.clip(weight * amount, 0, 1))[..., None]

    def crease(self, points, within, width=0.5, lift=0.1, depth=0.3):
        """A fold in cm: a dark valley with a thin ridge of warm light on its lit side."""
        line = self.line(points, width)
        px = width * self.s
        self.shade(blur(line, px) * within, depth)
        self.add(blur(shift(line, -px, px * 0.4), px * 0.5) * within, WARM, lift * 0.6)

    def back_light(self, key=1.0, fill=0.2):
        """The strong rim of the two lights on the figure's outline, and the faint wrap of the
        warm one round the turning forms a hand's breadth in."""
        ys = np.arange(H, dtype=np.float32)[:, None] / H
        # the warm lamp hangs high: its rim is strongest on hats and shoulders, the cold one low
        self.add(edge_light(self.alpha, KEY, key, 1.2) * self.key_gain * (1.2 - 0.6 * ys), WARM)
        self.add(edge_light(self.alpha, FILL, fill, 0.7) * (0.6 + 0.6 * ys), COOL)
        b = box_of(self.alpha, 80)
        wrap = np.zeros_like(self.alpha)
        wrap[b] = rim(self.alpha[b], KEY, 45, 22)
        self.add(wrap * self.key_gain * (1.2 - 0.8 * ys), WARM, 0.045)


# --- the man: 180 cm, cap included 183 -----------------------------------------------

def man():
    f = Figure(cx=372, floor=1388, px_per_cm=7.15)
    # the open coat's lining behind the legs
    f.part([(-8, 151), (-26, 146), (-24, 120), (-26, 80), (-30, 50), (-32, 29), (-32, 29), (0, 28.5), (32, 29),
            (32, 29), (30, 50), (28, 80), (26, 120), (26, 146), (8, 151)], LINING, inner=0)
    man_legs(f)
    man_suit(f)
    man_coat(f)
    man_pocket_arm(f)
    man_head(f)
    f.ember = man_cigar_arm(f)
    f.back_light()
    return f


def man_legs(f):
    left = f.part([(-18.5, 100), (0, 100), (-0.8, 82), (-2.2, 50), (-3.6, 3), (-3.6, 3), (-22.5, 3),
                   (-22.5, 3), (-19.5, 50), (-19, 80)], SUIT, texture=0.3)
    right = f.part([(0, 100), (18.5, 100), (19, 80), (20, 50), (23.5, 3), (23.5, 3), (4.6, 3), (4.6, 3),
                    (2.8, 50), (0.8, 82)], SUIT, texture=0.3)
    f.crease([(-10.5, 78), (-11.5, 40), (-13, 7)], left, lift=0.12, depth=0.15)
    f.crease([(10, 78), (11.5, 40), (14, 7)], right, lift=0.12, depth=0.15)
    for side, m in ((-1, left), (1, right)):
        f.crease([(side * 4, 12), (side * 12, 9.5), (side * 21, 12)], m, width=0.6, lift=0.05, depth=0.35)
    # oxfords, each turned out a little
    for side in (-1, 1):
        f.part([(side * 4.5, 3.8), (side * 4.2, 0.3), (side * 6, -0.4), (side * 16, -1.1), (side * 22, -1.4),
                (side * 25.4, -0.7), (side * 26.6, 0.9), (side * 25.6, 2.8), (side * 22.5, 4.2), (side * 18, 5)],
               SHOE, inner=0.3)


def man_suit(f):
    # the suit jacket under the coat, its right front pushed back like the coat's
    for side in (-1, 1):
        f.part([(side * x, y) for x, y in ((7, 150), (12.5, 140), (16, 130), (17, 104), (16.5, 81.5), (16.5, 81.5),
                                           (8, 80.5), (4.5, 83), (3.2, 88), (4, 104), (7, 130))], SUIT, texture=0.3)
    vest = f.part([(-5, 148), (5, 148), (12, 132), (13, 110), (13, 98), (5, 95), (0.6, 92), (0, 94), (-0.6, 92),
                   (-5, 95), (-13, 98), (-13, 110), (-12, 132)], VEST, inner=0.12)
    f.part([(-4.5, 150.5), (0, 148.5), (4.5, 150.5), (4.2, 145), (0, 130), (-4.2, 145)], SHIRT, inner=0.1,
           smooth=False)
    f.part([(-1.2, 148), (1.2, 148), (1.6, 145), (2.4, 132), (0, 129.5), (-2.4, 132), (-1.6, 145)], TIE, inner=0.15)
    # the waistcoat's opening and buttons, a watch chain to the pocket
    f.add(f.line([(-4.5, 145), (0, 130)], 0.25) + f.line([(4.5, 145), (0, 130)], 0.25), WARM, 0.12)
    for i in range(5):
        f.add(f.blob(0, 126 - i * 6.5, 0.35) * vest, WARM, 0.45)
    f.add(f.line([(0, 113), (4, 110.5), (8.5, 110), (11, 112)], 0.18) * vest, rgb("#d9b25a"), 0.45)
    # jacket lapels either side of the waistcoat
    for side in (-1, 1):
        f.part([(side * 5, 150), (side * 12, 140), (side * 11, 138), (side * 9, 110), (side * 13, 132),
                (side * 8, 148)], SUIT * 1.1, inner=0.15)


def man_coat(f):
    # his right front with its broad lapel, then the left front swept back behind the pocket arm
    f.part([(-7, 151), (-16, 148.5), (-24, 147), (-27.5, 144), (-26, 130), (-25, 110), (-27, 80), (-30, 50),
            (-33.4, 27), (-33.4, 27), (-30.5, 25.8), (-27, 26.9), (-23.5, 25.6), (-19.5, 26.7), (-16.5, 26),
            (-14, 27.5), (-14, 27.5), (-11, 60), (-8.5, 90), (-7, 112),
            (-7, 112), (-12, 126), (-17.5, 139.5), (-17.5, 139.5), (-13.5, 138.5), (-13.5, 138.5), (-8, 146)],
           COAT, texture=0.35)
    f.part([(-7.5, 149), (-13.5, 138.5), (-17.5, 139.5), (-12, 126), (-7, 112), (-7, 112), (-8.2, 128),
            (-6.5, 146)], COAT * 1.2, inner=0.2)
    f.part([(7, 151), (16, 148.5), (24, 147), (27.5, 144), (26, 130), (25, 110), (27, 80), (30, 50), (33.4, 27),
            (33.4, 27), (31, 25.8), (28.4, 26.8), (26, 26.2), (26, 26.2), (24, 60), (22.5, 88), (20, 96), (13, 104), (7, 112), (7, 112),
            (12, 126), (17.5, 139.5), (17.5, 139.5), (13.5, 138.5), (13.5, 138.5), (8, 146)], COAT, texture=0.35)
    f.part([(7.5, 149), (13.5, 138.5), (17.5, 139.5), (12, 126), (7, 112), (7, 112), (8.2, 128), (6.5, 146)],
           COAT * 1.2, inner=0.2)
    coat = f.alpha.copy()
    for pts in ([(-22, 100), (-24, 60), (-27, 27.5)], [(-16, 70), (-18.5, 27.5)], [(27, 70), (28.6, 27.5)],
                [(-29, 50), (-30.5, 26.5)], [(-20, 60), (-21.5, 27)], [(-25.5, 45), (-25.5, 27.5)],
                [(30, 48), (31, 26.5)], [(-13.5, 48), (-15.5, 28.5)]):
        f.crease(pts, coat, width=0.7, lift=0.06, depth=0.35)


def man_pocket_arm(f):
    """His left arm: elbow out, the hand pushed into the trouser pocket."""
    sleeve = f.part([(20, 147), (27.5, 145), (29.5, 139), (31.5, 126), (34.5, 114), (36.5, 108), (36.5, 108),
                     (34, 103), (28, 96), (23, 90), (23, 90), (16, 94), (16, 94), (22, 101), (27, 106),
                     (26.5, 110), (22, 122), (18, 132)], COAT, texture=0.35, inner=0.2)
    f.crease([(30, 110), (33, 108), (35.5, 107)], sleeve, width=0.5, lift=0.1)
    f.crease([(25, 104), (28.5, 107.5)], sleeve, width=0.5, lift=0.08)
    # the shirt cuff where the wrist goes into the pocket
    f.part([(16, 94), (23, 90), (22, 88.7), (15.2, 92.8)], SHIRT * 0.6, inner=0.08, smooth=False)


def man_head(f):
    f.part([(-9.2, 164.5), (-3, 158), (3.6, 155.5), (4.1, 152.6), (4.6, 149), (-7.6, 149), (-8.2, 153.5), (-8.4, 158)], SKIN, inner=0.1)
    head = f.part([(-10.5, 172), (-8.5, 176.5), (0, 179.5), (7.5, 177), (9, 172), (9.6, 168.6), (9.1, 167.2),
                   (11.9, 163.7), (11.7, 163.1), (10.2, 162.6), (10.3, 161.6), (10.7, 160.9), (10.1, 160.3),
                   (10.5, 159.6), (9.6, 158.6), (10.3, 157.4), (9.6, 156.2), (8.2, 155.4), (4.5, 155.3),
                   (-1, 157.5), (-4.5, 160), (-7.5, 163), (-10, 166)], SKIN, inner=0)
    # the profile is lit below the shadow of the peak: nose, lips, chin, and the jaw line
    ys = np.arange(H, dtype=np.float32)[:, None]
    brim_y = f.at(0, 168.4)[1]
    below_brim = np.clip((ys - brim_y) / (0.8 * f.s), 0, 1)
    f.add(edge_light(head, KEY, 1.3, 0.8) * below_brim, WARM)
    f.add(f.line([(8.6, 155.6), (5, 155.4), (0, 157.5), (-3.5, 160.2)], 0.35) * np.clip(
        1 - np.abs(np.arange(W, dtype=np.float32)[None, :] - f.at(5, 0)[0]) / (8 * f.s), 0, 1), WARM, 0.6)
    f.key_gain *= 1 - head * (1 - below_brim) * 0.75
    ear = f.outline([(-4.2, 166), (-1.8, 166.5), (-1, 163), (-1.6, 159.8), (-3, 159.2), (-4.4, 162)])
    f.add(edge_light(ear, FILL, 0.25, 0.5), COOL)
    man_cap(f)


def man_cap(f):
    """A flat cap: a low crown sloping forward over a short stiff peak."""
    f.part([(8, 173.2), (15, 173.6), (18, 172.4), (18.2, 171.5), (15.6, 170.9), (9, 171.3)], HAT * 0.8, inner=0.4)
    f.part([(-11.6, 166), (-12.2, 170.5), (-10.5, 175.5), (-6, 179), (0, 180.8), (7, 181), (12.5, 179.3),
            (15.8, 176.4), (16.8, 174.2), (15.5, 173.4), (9, 172.8), (2, 171.2), (-5, 168.6)], HAT, texture=0.3,
           inner=0.25)
    f.crease([(-9, 176), (1, 180.2), (13, 178)], f.alpha, width=0.3, lift=0.08, depth=0.15)
    f.add(f.blob(2, 180.4, 0.45), WARM, 0.2)  # the button on the crown


def man_cigar_arm(f):
    """His right arm hangs with the elbow eased; the cigar is held low between two fingers."""
    sleeve = f.part([(-20, 147), (-27.5, 145), (-29.5, 139), (-29.5, 124), (-29, 109), (-30.5, 98), (-32.5, 87),
                     (-32.5, 87), (-20.5, 85.5), (-20.5, 85.5), (-18.8, 97), (-17.5, 108), (-16.8, 120),
                     (-16.5, 132)], COAT, texture=0.35, inner=0.2)
    f.crease([(-28.5, 108), (-24, 106.5), (-19, 107)], sleeve, width=0.5, lift=0.08)
    f.crease([(-29, 96), (-25, 94)], sleeve, width=0.5, lift=0.06)
    f.part([(-32, 87.5), (-21, 86), (-21, 84.2), (-31.6, 85.6)], SHIRT, inner=0.25, smooth=False)
    # the hand from the thumb side: back of the hand, curled fingers, the thumb along the front
    hand = f.part([(-31, 85.5), (-31.9, 81), (-31.6, 77), (-32.2, 74.6), (-31.4, 72.6), (-30, 72.2),
                   (-28.9, 71.2), (-27.6, 71.4), (-26.6, 70.6), (-25.3, 71), (-24.3, 70.8), (-23.1, 71.8),
                   (-22.4, 74), (-21.6, 78.5), (-21.4, 82), (-22, 84.5)], SKIN, inner=0.45)
    for x0, x1 in ((-29.4, -29.2), (-27.1, -26.9), (-24.8, -24.6)):
        f.shade(f.line([(x0, 75.5), (x1, 71.6)], 0.22) * hand, 0.6)
    thumb = f.limb([(-22.6, 82.5), (-22.4, 78), (-24.4, 74.6)], [1.45, 1.25, 1.0])
    hand = np.maximum(hand, f.part(None, SKIN * 1.15, mask=thumb, inner=0.5))
    # the cigar between the first two fingers, its ember at the tip
    cigar = f.limb([(-28.4, 72.2), (-35.2, 68.6)], [1.05, 1.0])
    f.part(None, rgb("#140d08"), mask=cigar, inner=0.35)
    f.part(None, rgb("#4a4540"), mask=f.limb([(-34.9, 68.75), (-36.0, 68.2)], [1.0, 0.98]), inner=0.25)
    f.add(f.line([(-30.2, 72.3), (-29.4, 70.6)], 0.55) * cigar, rgb("#6b4a16"), 0.5)  # the band
    ex, ey = f.at(-36.6, 67.9)
    f.add(gauss(H, W, ex, ey, 4, 5), EMBER, 2.6)
    f.add(gauss(H, W, ex, ey, 2.2), rgb("#ffd692"), 1.6)
    glow = gauss(H, W, ex + 8, ey, 34)
    f.add(edge_light(hand, (-1.0, 0.6), 0.9, 0.8) * glow, EMBER)
    f.add(edge_light(cigar, (-1.0, 0.2), 0.8, 0.4) * glow, EMBER)
    f.add(glow * hand, EMBER, 0.2)
    f.add(glow * f.alpha * (1 - hand), EMBER, 0.12)
    return ex, ey


# --- the woman: 164 cm on 6 cm heels ----------------------------------------------------

def woman():
    f = Figure(cx=790, floor=1374, px_per_cm=6.95)
    # her hair falls behind the head to the jaw and rolls under
    hair = f.part([(-7.5, 166), (7.5, 167), (10.2, 162.5), (10.9, 158.5), (10.3, 155.5), (11.4, 152), (11.8, 148.6),
                   (10.6, 145.6), (8.2, 144.6), (5.6, 145.4), (4.4, 147.6), (3, 150), (-6, 150), (-8.5, 156)],
                  HAIR, inner=0.25)
    # waves: a few locks catching the warm light
    for x0 in (6.0, 7.6, 9.2):
        f.crease([(x0, 164), (x0 + 1.2, 159), (x0 - 0.2, 154), (x0 + 1.0, 149.5), (x0 - 1.5, 146.2)], hair,
                 width=0.3, lift=0.25, depth=0.2)
    woman_legs(f)
    woman_jacket(f)
    woman_hip_arm(f)
    woman_head(f)
    woman_lapel_arm(f)
    f.back_light(key=1.05)
    return f


def woman_legs(f):
    # wide high-waisted trousers; her weight on the left leg, the hip pushed out over it
    # the free leg: knee eased in and forward, the foot turned out
    left = f.part([(-12, 100), (1, 100), (-0.6, 80), (-1.2, 62), (-1.4, 48), (-3.2, 26), (-6.2, 1.5), (-6.2, 1.5),
                   (-21.5, 1.5), (-21.5, 1.5), (-18.6, 26), (-16.2, 48), (-17, 64), (-17, 80)], HER_SUIT, texture=0.3)
    right = f.part([(1, 100), (12, 100), (18.5, 84), (19.5, 50), (19.5, 1.5), (19.5, 1.5), (3.5, 1.5), (3.5, 1.5),
                    (1.6, 50), (0.6, 80)], HER_SUIT, texture=0.3)
    f.crease([(-9, 78), (-8.6, 48), (-11.5, 26), (-14, 4)], left, lift=0.12, depth=0.15)
    f.crease([(10.5, 78), (11, 40), (11.5, 4)], right, lift=0.12, depth=0.15)
    f.crease([(-14.5, 50), (-10, 47.5), (-4, 48.5)], left, width=0.6, lift=0.05, depth=0.3)
    # pointed toes under the hems
    f.part([(-6, 2), (-10, 0), (-19, 0), (-23.5, 0.5), (-20, 2.3)], SHOE, inner=0.15)
    f.part([(4, 2), (8, 0), (17, 0), (22.5, 0.5), (19, 2.3)], SHOE, inner=0.15)


def woman_jacket(f):
    jacket = f.part([(-5, 141), (-14, 140), (-20.5, 139.5), (-22.5, 136.5), (-20, 130), (-15.5, 124),
                     (-12.5, 110), (-12.5, 103), (-14.5, 95), (-17.5, 86), (-17.5, 80), (-17.5, 80), (-8, 78.5),
                     (0.5, 80), (10, 78.5), (19.5, 80), (19.5, 80), (18.6, 88), (15.4, 96), (12.8, 104), (13.5, 112),
                     (16, 124), (20.5, 130), (22.5, 136.5), (20.5, 139.5), (14, 140), (5, 141)],
                    HER_SUIT, texture=0.3)
    f.part([(-3.8, 141.5), (3.8, 141.5), (2.5, 131), (0.5, 124), (-1.5, 131)], SHIRT, inner=0.1, smooth=False)
    f.part([(-0.9, 140.5), (0.9, 140.5), (1.3, 137.5), (1.4, 128), (0.5, 126), (-0.4, 128), (-0.4, 137.5)],
           TIE * 1.2, inner=0.15)
    vest = f.part([(-3, 136), (0.5, 125), (4, 136), (5.5, 118), (0.5, 106), (-4.5, 118)], VEST, inner=0.12)
    for y in (117, 112):
        f.add(f.blob(0.5, y, 0.3) * vest, WARM, 0.45)
    for side in (-1, 1):
        f.part([(side * 3.5, 141), (side * 10, 135), (side * 8.6, 133.8), (side * 7, 118), (0.5, 104),
                (side * 4, 118), (side * 5, 131), (side * 2.5, 140)], HER_SUIT * 1.15, inner=0.18)
    f.add(f.blob(0.5, 103, 0.35), WARM, 0.4)  # the button at the waist
    f.crease([(-9, 98), (-13, 81)], jacket, width=0.6, lift=0.06)
    f.crease([(9, 98), (14, 81)], jacket, width=0.6, lift=0.06)


def woman_hip_arm(f):
    """Her left arm: elbow out, hand on the hip; the gap under the arm stays open."""
    f.part([(18, 139), (22.5, 136.5), (24.5, 131), (27, 121), (30.5, 111), (32.2, 106), (32.2, 106), (30, 101),
            (25.5, 95.5), (21.5, 91.5), (21.5, 91.5), (18.5, 95), (18.5, 95), (22.5, 99.5), (25.8, 104.5),
            (24.5, 110), (20.5, 118), (16.5, 124.5)], HER_SUIT, texture=0.3, inner=0.2)
    # the hand on the hip, fingers forward over the bone, thumb back
    palm = f.outline([(18.5, 95.5), (21.8, 92), (21, 88.5), (18, 87), (15.5, 89), (16, 93)])
    hand = f.part(None, SKIN, mask=palm, inner=0.4)
    for p, r in ((((16, 90), (13.4, 87.2), (12.6, 84.6)), 0.75), (((17, 88.6), (14.6, 85.6), (14, 83.2)), 0.72),
                 (((18.2, 87.6), (16.2, 84.6), (15.8, 82.6)), 0.68), (((19.2, 87.4), (17.8, 84.6), (17.6, 83)), 0.6)):
        hand = np.maximum(hand, f.part(None, SKIN, mask=f.limb(list(p), [r, r * 0.95, r * 0.85]), inner=0.45))


def woman_head(f):
    f.part([(-4.2, 149.5), (4.8, 153), (5.2, 146), (5.6, 140), (-4.8, 140), (-4.4, 145)], SKIN, inner=0.1)
    head = f.part([(-6.5, 165.5), (0, 170), (7.5, 167), (8.3, 161), (7.3, 155.5), (5.6, 151.8), (2, 148.6),
                   (-3.5, 147.7), (-5.2, 148.2), (-6.8, 149.6), (-7.3, 151.4), (-7.9, 152.1), (-7.5, 152.8),
                   (-8.1, 153.5), (-7.8, 154.8), (-9.1, 156), (-8.6, 156.6), (-7.4, 159.4), (-7.7, 161),
                   (-7.3, 163)], SKIN, inner=0)
    ys = np.arange(H, dtype=np.float32)[:, None]
    under_brim = np.clip((ys - f.at(0, 160.5)[1]) / (0.9 * f.s), 0, 1)
    f.add(edge_light(head, KEY, 1.25, 0.8) * under_brim, WARM)
    f.add(edge_light(head, FILL, 0.45, 0.7) * under_brim, COOL)
    f.key_gain *= 1 - head * (1 - under_brim) * 0.6
    # the jaw line catches the light from behind, fading towards the chin
    jaw = f.line([(7.3, 155.5), (5.6, 151.8), (2, 148.8), (-2.5, 148)], 0.3)
    f.add(jaw * np.clip((np.arange(W, dtype=np.float32)[None, :] - f.at(-3, 0)[0]) / (9 * f.s), 0, 1), WARM, 0.8)
    # lips: a dark red that shows only as a shape, one soft glint on the lower lip
    f.add(f.outline([(-7.9, 152.9), (-6, 153.5), (-4.4, 152.8), (-6, 151.9), (-7.6, 152.1)]), rgb("#3a0a10"), 0.25)
    f.add(f.blob(-6.2, 152.2, 0.22), WARM, 0.18)
    # dark glasses with upswept corners; each lens shows one glint of the warm light
    for lens_pts in ([(-7.4, 160.5), (-4.6, 161.1), (-3.6, 160), (-4.2, 157.8), (-6.4, 157.6), (-7.6, 159)],
                     [(-2.4, 160.4), (2.8, 161.2), (4.4, 160.6), (4, 158.4), (1.6, 157.2), (-1.8, 157.8)]):
        lens = f.part(lens_pts, rgb("#040405"), inner=0.3)
        xs_, ys_ = zip(*lens_pts)
        f.add(f.blob(max(xs_) - 1.2, max(ys_) - 0.8, 0.28) * lens, WARM, 1.1)
    f.add(f.line([(-3.6, 159.8), (-2.4, 159.8)], 0.25) + f.line([(4.4, 160.4), (7.4, 160)], 0.2), rgb("#6b5f50"), 0.4)
    woman_fedora(f)


def woman_fedora(f):
    """A fedora with a pinched crown and a wide brim, tipped down over her right eye."""
    f.part([(-8.6, 164.5), (-8.5, 170.5), (-6.8, 175), (-3.2, 176.6), (0, 175.6), (3.2, 176.9), (7, 175.8),
            (8.9, 171), (9.2, 165)], HAT, texture=0.3, inner=0.25)
    f.crease([(0.2, 175.4), (0, 171.5)], f.alpha, width=0.45, lift=0.12, depth=0.4)
    band = f.part([(-8.7, 167.9), (9.1, 168.6), (9.2, 166), (-8.7, 165.2)], rgb("#120d10"), inner=0.2, smooth=False)
    f.add(f.line([(-8.7, 167.8), (9.1, 168.5)], 0.12) * band, rgb("#d9b25a"), 0.18)
    f.part([(-21, 161.6), (-14, 164), (-6, 165.6), (4, 166), (14, 166.2), (19.5, 167.8), (20.5, 166.6),
            (17, 164.4), (10, 163.6), (2, 163.2), (-8, 162.6), (-16, 160.6), (-20, 160.2)], HAT, inner=0.45)


def woman_lapel_arm(f):
    """Her right arm: the forearm raised, the hand holding the edge of her lapel."""
    sleeve = f.part([(-18, 139.5), (-22.5, 136.5), (-23.5, 130), (-23, 118), (-22.3, 106), (-21.2, 101.5),
                     (-21.2, 101.5), (-17.5, 100), (-12.5, 106), (-6.5, 117.5), (-6.5, 117.5), (-9.6, 121.4),
                     (-9.6, 121.4), (-14, 112.5), (-16.5, 110), (-16.2, 118), (-16, 126)], HER_SUIT, texture=0.3,
                    inner=0.2)
    f.crease([(-21, 106), (-18.5, 105.5), (-16.5, 108)], sleeve, width=0.45, lift=0.08)
    # the hand closes on the lapel: back of the hand, four fingers over its edge
    hand = f.part([(-9.8, 121.2), (-6.4, 117.8), (-5, 119.5), (-4.4, 121.2), (-4.8, 122.4), (-4.2, 123.6),
                   (-4.6, 124.8), (-4.1, 126), (-4.8, 127.3), (-6.2, 127.8), (-7.8, 127.4), (-9.2, 125.8),
                   (-10, 123.4)], SKIN, inner=0.45)
    for y in (122.2, 123.8, 125.2):
        f.shade(f.line([(-6.4, y - 0.3), (-4.4, y)], 0.2) * hand, 0.6)


# --- together ------------------------------------------------------------------------

def smoke(ex, ey):
    """Cigar smoke rising from the ember in slow curls and spreading into a thin haze."""
    rng = np.random.default_rng(41)
    amount = np.zeros((H, W), np.float32)
    for strand in range(6):
        phase = rng.uniform(0, 2 * np.pi)
        speed = rng.uniform(6.0, 9.0)
        pts = [(ex + np.sin(t * speed + phase) * (3 + 50 * t) + t * (50 + strand * 14), ey - 4 - t * 700)
               for t in np.linspace(0, 1, 60)]
        amount += blur(line_mask(H, W, pts, 1.4 + strand * 0.8), 1.0 + strand * 2.2) * (1.0 - strand * 0.12)
    ys = np.arange(H, dtype=np.float32)[:, None]
    rise = np.clip((ys - (ey - 720)) / 520, 0, 1)
    start = np.clip((ey + 6 - ys) / 30, 0, 1) ** 2
    noise = fractal_noise(H, W, 50, seed=43, octaves=4)
    haze = blur(amount, 30) * 1.4 * np.clip((ey - 20 - ys) / 120, 0, 1)
    return np.clip((amount * (0.4 + noise) + haze) * rise * start, 0, 1) * 0.85


def low_haze(alpha):
    """A thin haze hanging round the pair, lifting the dark at their knees and fading
    before it reaches the picture's edges."""
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float32)
    band = np.exp(-((ys - 1120) / 210) ** 2) * np.exp(-((xs - 580) / 420) ** 4)
    noise = fractal_noise(H, W, 180, seed=47, octaves=3)
    return np.clip(band * (0.3 + noise) * 0.16, 0, 1) * (1 - alpha)


def over(front_colour, front_alpha, colour, alpha):
    """Premultiplied `front` over premultiplied `colour`."""
    return front_colour + colour * (1 - front_alpha[..., None]), front_alpha + alpha * (1 - front_alpha)


def paint_pair():
    her, him = woman(), man()
    ex, ey = him.ember
    # he stands between her and the cold light: his shadow falls on her near side
    cast = shift(blur(him.alpha, 24), 30, -6) * (1 - him.alpha)
    her.rgb *= (1 - 0.55 * cast * her.alpha)[..., None]
    colour, alpha = over(him.rgb, him.alpha, her.rgb, her.alpha)
    # behind them: back light scattered in the haze round their outlines, and the low haze
    ys = np.arange(H, dtype=np.float32)[:, None]
    halo = np.clip(shift(blur(alpha, 26), -14, 6) - alpha, 0, 1) * np.clip(1.1 - ys / H, 0, 1) * 0.16
    haze = low_haze(alpha)
    colour, alpha = over(colour, alpha, WARM * 0.8 * halo[..., None] + SMOKE * 0.45 * haze[..., None],
                         np.clip(halo + haze, 0, 1))
    # contact shadows under the feet
    ground = np.clip(gauss(H, W, 372, 1390, 200, 9) * 0.65 + gauss(H, W, 790, 1375, 150, 8) * 0.55, 0, 0.65)
    ground *= np.clip(np.minimum(np.arange(W), W - 1 - np.arange(W)) / 80, 0, 1)[None, :].astype(np.float32)
    colour, alpha = over(colour, alpha, np.zeros_like(colour), ground)
    # smoke drifts in front of both, lit warm near the ember; the ember's glow shows round it
    s = smoke(ex, ey)
    smoke_colour = SMOKE * (0.5 + 0.7 * gauss(H, W, ex, ey - 40, 90)[..., None])
    colour, alpha = over(smoke_colour * s[..., None], s, colour, alpha)
    ember = gauss(H, W, ex, ey, 14) * 0.6
    colour, alpha = over(EMBER * ember[..., None], ember, colour, alpha)
    straight = colour / np.maximum(alpha, 1e-4)[..., None]
    return np.dstack([np.clip(straight, 0, 1), np.clip(alpha, 0, 1)])


def main():
    save(to_image(paint_pair(), "RGBA"), os.path.join(ASSETS, "hero.png"))


if __name__ == "__main__":
    main()
