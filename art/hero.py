"""The pair of figures on the right of the page, on a transparent background.

The man stands in front, turned a little towards the light, the cigar just taken
from his mouth; the woman stands half behind his shoulder, hip out, hand on it.
Each figure is built from smooth outlines drawn back to front. A part is shaded
as a soft relief: the normal of its blurred mask turns it towards or away from
the key light (a warm lit entrance to the right, slightly behind) and the cool
fill from the left, and each part darkens what it covers with a soft contact
shadow instead of an outline. Only the outer silhouette of each figure gets the
warm back light.
"""
import os

import numpy as np

from common import ASSETS, blur, catmull_rom, gauss, line_mask, polygon_mask, rgb, save, to_image

W, H = 1122, 1402

WARM = rgb("#ffc98a")
COOL = rgb("#7f97bd")
EMBER = rgb("#ff7a32")
GOLD = rgb("#d9b25a")
GOLD_SOFT = rgb("#f3dca0")

COAT = rgb("#18191e")
MAN_SUIT = rgb("#1c1f27")
HER_SUIT = rgb("#211b23")
LINING = rgb("#0d0d10")
SHIRT = rgb("#c9c0ae")
TIE = rgb("#4e141c")
SKIN = rgb("#b58468")
HAIR = rgb("#120e0d")
HAT = rgb("#17171b")
SHOE = rgb("#0e0e10")
CHALK = rgb("#b9b4aa")

KEY = np.array([0.78, -0.42, 0.46], np.float32)
KEY /= np.linalg.norm(KEY)
FILL = np.array([-0.85, -0.15, 0.5], np.float32)
FILL /= np.linalg.norm(FILL)


def rotate(points, degrees, pivot):
    a = np.radians(degrees)
    ca, sa = np.cos(a), np.sin(a)
    px, py = pivot
    return [(px + (x - px) * ca - (y - py) * sa, py + (x - px) * sa + (y - py) * ca) for x, y in points]


def box_of(mask, pad):
    rows, cols = np.nonzero(mask > 0.002)
    return (slice(max(rows.min() - pad, 0), min(rows.max() + pad + 1, H)),
            slice(max(cols.min() - pad, 0), min(cols.max() + pad + 1, W)))


def relief(mask, soft, depth=1.0):
    """Key and fill light on a part whose surface rounds off over `soft` pixels at its edges."""
    height = blur(mask, soft)
    gy, gx = np.gradient(height)
    k = 5.0 * soft * depth
    nx, ny = -gx * k, -gy * k
    norm = np.sqrt(nx * nx + ny * ny + 1)
    key = np.clip((nx * KEY[0] + ny * KEY[1] + KEY[2]) / norm, 0, 1)
    fill = np.clip((nx * FILL[0] + ny * FILL[1] + FILL[2]) / norm, 0, 1)
    return key, fill


def follow_stripes(mask, spacing, offset=0.0, width=1.0):
    """Chalk stripes that run down a part and crowd together where it turns away:
    each row is treated as the visible half of a cylinder spanning the part."""
    inside = mask > 0.5
    rows = inside.any(axis=1)
    if not rows.any():
        return np.zeros_like(mask)
    w = mask.shape[1]
    left = np.argmax(inside, axis=1).astype(np.float32)
    right = (w - 1 - np.argmax(inside[:, ::-1], axis=1)).astype(np.float32)
    ys = np.arange(mask.shape[0])
    left = np.interp(ys, ys[rows], left[rows])
    right = np.interp(ys, ys[rows], right[rows])
    kernel = np.ones(31) / 31
    left = np.convolve(np.pad(left, 15, mode="edge"), kernel, "valid")
    right = np.convolve(np.pad(right, 15, mode="edge"), kernel, "valid")
    centre, radius = (left + right) / 2, np.maximum((right - left) / 2, 4)
    xs = np.arange(w, dtype=np.float32)[None, :]
    u = np.arcsin(np.clip((xs - centre[:, None]) / radius[:, None], -1, 1))
    phase = u * np.median(radius[rows]) / spacing + offset
    dist = np.abs((phase % 1.0) - 0.5) * spacing
    return np.clip(1 - dist / width, 0, 1) * mask * np.cos(u) ** 0.5


class Figure:
    """Premultiplied RGBA layer of one figure, painted back to front."""

    def __init__(self):
        self.rgb = np.zeros((H, W, 3), np.float32)
        self.alpha = np.zeros((H, W), np.float32)

    def part(self, points, colour, soft=16, sheen=0.35, gloss=3.0, cool=0.22, shadow=0.55,
             stripes=None, smooth=True, top_light=0.18, mask=None):
        """One piece of cloth or skin; returns its mask."""
        if mask is None:
            mask = polygon_mask(H, W, [catmull_rom(points) if smooth else points])
        b = box_of(mask, int(soft * 3) + 24)
        m = mask[b]
        if shadow:
            cast = np.roll(blur(m, soft * 0.45 + 3), (9, -6), axis=(0, 1)) * (1 - m)
            self.rgb[b] *= (1 - shadow * cast)[..., None]
        key, fill = relief(m, soft)
        ys = np.linspace(0, 1, m.shape[0], dtype=np.float32)[:, None]
        shade = (0.2 + 0.95 * key ** 2) * (1 + top_light * (0.5 - ys))
        col = np.asarray(colour, np.float32) * shade[..., None]
        col = col + WARM * (sheen * key ** (gloss * 2))[..., None] + COOL * (cool * 1.4 * fill ** (gloss * 1.4))[..., None]
        if stripes:
            spacing, offset, strength = stripes
            col = col + CHALK * (strength * follow_stripes(m, spacing, offset) * (0.4 + key))[..., None]
        mm = m[..., None]
        self.rgb[b] = self.rgb[b] * (1 - mm) + col * mm
        self.alpha[b] = self.alpha[b] * (1 - m) + m
        return mask

    def light(self, weight, colour, strength, within=None):
        """Light added on top (ember, glints) without covering; `within` limits it to a part."""
        if within is not None:
            weight = weight * within
        self.rgb += weight[..., None] * np.asarray(colour, np.float32) * strength

    def darken(self, weight, amount, within=None):
        if within is not None:
            weight = weight * within
        self.rgb *= (1 - np.clip(weight * amount, 0, 1))[..., None]

    def fold(self, points, within, width=5.0, depth=0.35, lift=0.12):
        """A crease: a soft dark valley with its lit ridge on the side facing the light."""
        line = line_mask(H, W, catmull_rom(points, closed=False, steps=10), width)
        self.darken(blur(line, width * 0.9), depth, within)
        self.light(blur(np.roll(line, int(width), axis=1), width * 0.8), WARM, lift, within)

    def back_light(self, strength=0.5, cool=0.28):
        """Warm rim on the silhouette edges that face the lit entrance, cool on the others."""
        key, fill = relief(self.alpha, 5, depth=1.4)
        edge = self.alpha - blur(self.alpha, 5) * self.alpha
        edge = np.clip(edge * 3.0, 0, 1)
        self.light(edge * key ** 5, WARM, strength)
        self.light(edge * fill ** 4, COOL, cool)


def ellipse(cx, cy, rx, ry, angle=0.0):
    pts = [(cx + rx * np.cos(a), cy + ry * np.sin(a)) for a in np.linspace(0, 2 * np.pi, 64, endpoint=False)]
    return polygon_mask(H, W, [rotate(pts, angle, (cx, cy))])


# --- the man ------------------------------------------------------------------

def man():
    f = Figure()
    coat_outline = [(372, 282), (306, 322), (292, 400), (290, 520), (288, 700), (276, 900), (262, 1060),
                    (246, 1150), (290, 1168), (340, 1158), (392, 1166), (450, 1150), (520, 1160), (586, 1156),
                    (640, 1170), (700, 1150), (686, 1060), (664, 900), (648, 700), (636, 500), (628, 360),
                    (604, 304), (540, 280)]
    f.part(coat_outline, LINING, soft=30, sheen=0.0, cool=0.0, shadow=0.0)
    man_legs(f)
    man_suit(f)
    man_coat(f)
    man_far_arm(f)
    man_head(f)
    man_cigar_arm(f)
    f.back_light(0.8)
    return f


def man_legs(f):
    stripe = (15.0, 0.2, 0.10)
    # the weight leg under the head, straight; the free leg turned out, knee eased forward
    weight = f.part([(360, 720), (470, 726), (466, 800), (456, 900), (450, 1040), (446, 1200), (450, 1352),
                     (370, 1354), (376, 1200), (372, 1040), (366, 900), (360, 800)],
                    MAN_SUIT, soft=18, stripes=stripe, shadow=0.3)
    free = f.part([(470, 726), (548, 726), (556, 820), (566, 950), (570, 1040), (590, 1200), (622, 1342),
                   (548, 1348), (524, 1200), (492, 1040), (484, 950), (474, 820)],
                  MAN_SUIT, soft=18, stripes=(15.0, 0.6, 0.10), shadow=0.5)
    f.fold([(420, 760), (414, 1000), (414, 1340)], weight, width=3, depth=0.15, lift=0.16)
    f.fold([(522, 770), (532, 1040), (585, 1338)], free, width=3, depth=0.15, lift=0.2)
    f.fold([(378, 1300), (410, 1316), (446, 1306)], weight, width=4, depth=0.3, lift=0.05)
    f.fold([(540, 1296), (580, 1310), (618, 1300)], free, width=4, depth=0.3, lift=0.05)
    # shoes: the weight foot points a little left, the free one out to the right
    f.part([(376, 1338), (452, 1338), (458, 1364), (452, 1386), (410, 1394), (352, 1394), (336, 1386), (342, 1368),
            (362, 1352)], SHOE, soft=8, sheen=0.5, gloss=2.0, shadow=0.2)
    f.part([(548, 1330), (624, 1328), (652, 1346), (676, 1366), (670, 1382), (620, 1386), (562, 1382), (548, 1364)],
           SHOE, soft=8, sheen=0.5, gloss=2.0, shadow=0.2)
    f.light(gauss(H, W, 662, 1368, 12, 5), WARM, 0.35)
    f.light(gauss(H, W, 446, 1370, 8, 6), WARM, 0.25)


def man_suit(f):
    stripe = (15.0, 0.2, 0.09)
    jacket = f.part([(424, 276), (500, 276), (530, 480), (540, 748), (470, 758), (396, 748), (404, 480)],
                    MAN_SUIT, soft=22, stripes=stripe, shadow=0.2)
    f.fold([(470, 640), (460, 700), (470, 752)], jacket, width=4, depth=0.25)
    waistcoat = f.part([(442, 300), (488, 300), (494, 420), (466, 528), (436, 420)], MAN_SUIT * 0.8, soft=12,
                       stripes=(12.0, 0.5, 0.08), shadow=0.3)
    f.part([(446, 262), (482, 262), (500, 282), (476, 336), (464, 352), (452, 336), (430, 282)], SHIRT, soft=8,
           sheen=0.2, shadow=0.2)
    f.part([(456, 284), (474, 284), (478, 300), (484, 390), (468, 410), (454, 390), (458, 300)], TIE, soft=6,
           sheen=0.4, shadow=0.35)
    for i in range(3):
        y = 450 + i * 26
        f.part(None, GOLD * 0.6, soft=2, sheen=0.8, gloss=1.5, shadow=0.3, mask=ellipse(466, y, 4.5, 4.5))
    chain = catmull_rom([(466, 478), (482, 494), (500, 496), (512, 486)], closed=False, steps=8)
    f.light(line_mask(H, W, chain, 2.4) * waistcoat, GOLD_SOFT, 0.7)
    # the jacket's own narrow lapels, and its single button where it closes
    f.part([(444, 290), (428, 298), (412, 330), (424, 342), (416, 356), (452, 470), (466, 540), (458, 420)],
           MAN_SUIT * 1.1, soft=8, stripes=(11.0, 0.3, 0.07), shadow=0.45, smooth=False)
    f.part([(486, 290), (502, 298), (518, 330), (506, 342), (514, 356), (480, 470), (466, 540), (474, 420)],
           MAN_SUIT * 1.1, soft=8, stripes=(11.0, 0.7, 0.07), shadow=0.45, smooth=False)
    f.part(None, rgb("#2b2b31"), soft=3, sheen=0.6, shadow=0.3, mask=ellipse(468, 560, 6, 6))


def man_coat(f):
    """Both fronts of the open overcoat: structured shoulders, broad peaked lapels,
    cloth that falls straight from the chest and swings out at the hem."""
    left = f.part([(430, 270), (372, 282), (318, 302), (296, 316), (292, 400), (292, 520), (290, 700), (278, 900),
                   (262, 1060), (246, 1150), (290, 1168), (340, 1158), (384, 1170), (398, 1100), (404, 950),
                   (410, 760), (418, 560), (424, 480), (432, 380), (440, 300)],
                  COAT, soft=22, sheen=0.3, cool=0.3, shadow=0.6, top_light=0.3)
    right = f.part([(490, 270), (540, 280), (604, 304), (628, 360), (636, 500), (648, 700), (664, 900),
                    (686, 1060), (704, 1150), (642, 1172), (586, 1158), (548, 1168), (536, 1000), (522, 800),
                    (510, 620), (504, 480), (496, 380), (488, 300)],
                   COAT, soft=22, sheen=0.45, cool=0.15, shadow=0.6, top_light=0.3)
    # folds hang from the chest and open out towards the hem
    for pts in ([(330, 620), (318, 900), (296, 1150)], [(372, 700), (366, 950), (344, 1156)],
                [(394, 820), (380, 1000), (378, 1160)]):
        f.fold(pts, left, width=7, depth=0.3, lift=0.06)
    for pts in ([(560, 640), (580, 900), (610, 1158)], [(604, 700), (630, 950), (664, 1160)],
                [(530, 820), (548, 1000), (560, 1160)]):
        f.fold(pts, right, width=7, depth=0.3, lift=0.12)
    # pocket flaps and the dark buttons of the open front
    f.part([(306, 800), (372, 792), (374, 812), (308, 822)], COAT * 1.1, soft=4, sheen=0.2, shadow=0.5, smooth=False)
    f.part([(560, 792), (630, 800), (632, 820), (562, 812)], COAT * 1.1, soft=4, sheen=0.4, shadow=0.5, smooth=False)
    for y in (620, 760):
        f.part(None, rgb("#27272d"), soft=3, sheen=0.5, shadow=0.4, mask=ellipse(392, y, 6, 6))
    # broad peaked lapels rolling down to where the coat would button
    f.part([(436, 266), (404, 278), (372, 292), (338, 302), (344, 318), (366, 330), (358, 348), (378, 390),
            (404, 450), (424, 500), (428, 430), (434, 340), (446, 284)],
           COAT * 1.2, soft=12, sheen=0.35, cool=0.35, shadow=0.55)
    f.part([(484, 266), (520, 278), (552, 292), (590, 300), (582, 320), (562, 332), (570, 350), (546, 392),
            (518, 450), (504, 500), (498, 430), (490, 340), (476, 284)],
           COAT * 1.2, soft=12, sheen=0.6, cool=0.1, shadow=0.55)
    # collar standing up behind the neck
    f.part([(430, 250), (494, 250), (508, 272), (488, 282), (436, 282), (418, 272)], COAT * 1.1, soft=8,
           sheen=0.3, shadow=0.2)


def man_far_arm(f):
    """His left arm hangs easy, the hand in the coat pocket."""
    sleeve = f.part([(560, 300), (612, 300), (636, 336), (648, 420), (652, 520), (662, 620), (668, 700), (668, 780),
                     (602, 792), (598, 700), (590, 620), (580, 540), (570, 450), (556, 380), (548, 330)],
                    COAT * 1.05, soft=20, sheen=0.55, cool=0.1, shadow=0.6)
    f.fold([(600, 520), (618, 560), (646, 556)], sleeve, width=5, depth=0.3, lift=0.12)
    f.fold([(598, 700), (626, 740), (654, 736)], sleeve, width=5, depth=0.3, lift=0.1)
    f.part([(596, 772), (660, 766), (664, 790), (598, 800)], LINING, soft=3, sheen=0.0, shadow=0.3, smooth=False)


def man_head(f):
    f.part([(426, 200), (492, 214), (498, 290), (428, 290)], SKIN * 0.6, soft=10, sheen=0.2, shadow=0.0)
    f.part([(386, 132), (410, 132), (414, 180), (400, 214), (386, 196)], HAIR, soft=6, sheen=0.2, shadow=0.2)
    face_pts = [(396, 134), (512, 130), (520, 156), (524, 180), (530, 194), (522, 204), (520, 218), (512, 234),
                (498, 250), (478, 260), (450, 254), (422, 238), (404, 214), (394, 178)]
    face = f.part(face_pts, SKIN, soft=14, sheen=0.6, gloss=2.0, cool=0.15, shadow=0.3, top_light=0.0)
    f.part(None, SKIN * 0.85, soft=4, sheen=0.3, shadow=0.3, mask=ellipse(406, 186, 10, 18, -8))
    ys = np.arange(H, dtype=np.float32)[:, None]
    # the cap's brim puts the brow and eyes in shadow, the jaw turns from the light
    f.darken(np.clip(1 - (ys - 166) / 46, 0, 1) * np.ones((1, W)), 0.8, face)
    f.darken(gauss(H, W, 418, 210, 22, 40), 0.35, face)
    f.darken(gauss(H, W, 466, 184, 20, 6), 0.5, face)
    f.light(gauss(H, W, 522, 196, 5, 7), WARM, 0.35, face)
    f.light(gauss(H, W, 506, 214, 10, 8), WARM, 0.18, face)
    f.darken(line_mask(H, W, [(480, 230), (506, 228)], 3), 0.35, face)
    f.light(gauss(H, W, 494, 246, 22, 8), WARM, 0.12, face)
    man_cap(f)


def man_cap(f):
    """Flat cap: a soft crown pulled forward over a short stiff brim."""
    tweed = (9.0, 0.0, 0.05)
    f.part([(384, 158), (376, 126), (388, 100), (420, 84), (466, 76), (512, 80), (546, 96), (564, 116),
            (566, 136), (550, 148), (500, 150), (440, 156)], HAT, soft=18, sheen=0.7, gloss=2.5, cool=0.3,
           stripes=tweed, shadow=0.3)
    f.fold([(400, 120), (470, 112), (540, 128)], None, width=6, depth=0.25, lift=0.1)
    f.part([(430, 148), (500, 140), (548, 136), (578, 140), (590, 152), (570, 164), (520, 170), (468, 170), (430, 164)],
           HAT * 0.85, soft=6, sheen=0.6, gloss=2.0, shadow=0.5)
    f.part(None, HAT * 1.3, soft=2, sheen=0.5, shadow=0.2, mask=ellipse(470, 80, 7, 4))


def man_cigar_arm(f):
    """His right arm, elbow out, the hand just below the chin holding the cigar."""
    upper = f.part([(290, 324), (318, 312), (362, 330), (368, 400), (356, 470), (340, 540), (306, 574), (270, 560), (264, 480),
                    (272, 400), (284, 346)], COAT * 1.05, soft=22, sheen=0.3, cool=0.4, shadow=0.6)
    f.fold([(334, 470), (318, 520), (296, 540)], upper, width=5, depth=0.3, lift=0.05)
    fore = f.part([(272, 556), (294, 514), (336, 452), (372, 394), (394, 352), (432, 368), (412, 424), (378, 492),
                   (340, 560), (308, 584)], COAT * 1.1, soft=16, sheen=0.4, cool=0.35, shadow=0.65)
    f.fold([(310, 560), (340, 540), (352, 500)], fore, width=5, depth=0.3, lift=0.08)
    f.part([(392, 348), (400, 338), (436, 354), (432, 368)], SHIRT * 0.9, soft=3, sheen=0.3, shadow=0.4, smooth=False)
    hand = f.part([(400, 352), (398, 330), (404, 312), (418, 302), (438, 302), (448, 314), (444, 334), (434, 356)],
                  SKIN, soft=7, sheen=0.5, gloss=2.0, cool=0.2, shadow=0.5)
    for cx, cy, rx, ry, angle in ((394, 318, 6, 15, 18), (442, 318, 6, 8, 0), (446, 330, 5.5, 7, 0)):
        hand = np.maximum(hand, f.part(None, SKIN, soft=4, sheen=0.5, gloss=2.0, cool=0.2, shadow=0.45,
                                       mask=ellipse(cx, cy, rx, ry, angle)))
    for cx, cy, angle in ((418, 290, -20), (431, 292, -8)):
        hand = np.maximum(hand, f.part(None, SKIN, soft=4, sheen=0.5, gloss=2.0, cool=0.1, shadow=0.45,
                                       mask=ellipse(cx, cy, 6, 14, angle)))
    # the cigar points away from the face; its ember lights the fingers and the jaw
    cigar = line_mask(H, W, [(430, 292), (372, 266)], 10)
    f.rgb = f.rgb * (1 - cigar[..., None]) + cigar[..., None] * rgb("#3b2619") * (
        0.8 + 0.6 * gauss(H, W, 400, 275, 30, 4))[..., None]
    f.alpha = np.maximum(f.alpha, cigar)
    f.light(line_mask(H, W, [(414, 285), (420, 288)], 11), GOLD, 0.5, cigar)
    ember = gauss(H, W, 372, 266, 5, 5)
    f.rgb = f.rgb * (1 - ember[..., None]) + ember[..., None] * rgb("#ffb36a")
    f.alpha = np.maximum(f.alpha, ember)
    glow = gauss(H, W, 380, 272, 42, 42)
    f.light(glow, EMBER, 0.3, f.alpha)
    f.light(gauss(H, W, 372, 266, 14, 14), EMBER, 0.5)
    f.alpha = np.maximum(f.alpha, np.clip(gauss(H, W, 372, 266, 16, 16) * 0.6, 0, 1))
    smoke(f, 366, 258)


def smoke(f, x, y):
    """A slow curl of cigar smoke rising past his cap."""
    ts = np.linspace(0, 1, 90)
    path = [(x - 30 * t + 26 * np.sin(t * 9) * t, y - 300 * t) for t in ts]
    wisp = blur(line_mask(H, W, path, 4), 4)
    fade = np.clip(1 - np.abs(np.arange(H, dtype=np.float32) - 170)[:, None] / 150, 0, 1)
    wisp = wisp * fade
    f.rgb = f.rgb * (1 - wisp[..., None] * 0.3) + wisp[..., None] * 0.3 * rgb("#c9c3bb")
    f.alpha = f.alpha * (1 - wisp * 0.3) + wisp * 0.3


# --- the woman ------------------------------------------------------------------

def woman():
    f = Figure()
    woman_legs(f)
    woman_jacket(f)
    woman_head(f)
    woman_hip_arm(f)
    # she stands half behind his shoulder
    f.rgb, f.alpha = np.roll(f.rgb, -34, axis=1), np.roll(f.alpha, -34, axis=1)
    f.back_light(0.85)
    return f


def woman_legs(f):
    stripe = (13.0, 0.3, 0.10)
    # wide high-waisted trousers; her weight on the far leg, the near knee relaxed inwards
    near = f.part([(700, 790), (792, 800), (790, 950), (782, 1100), (784, 1250), (790, 1360), (712, 1362), (714, 1250),
                   (714, 1100), (706, 950)], HER_SUIT, soft=18, stripes=stripe, shadow=0.3)
    far = f.part([(792, 800), (880, 790), (890, 1000), (892, 1200), (898, 1358), (814, 1360), (814, 1200),
                  (808, 1000), (800, 880)], HER_SUIT, soft=18, stripes=(13.0, 0.7, 0.10), shadow=0.5)
    f.fold([(748, 830), (748, 1060), (750, 1350)], near, width=3, depth=0.15, lift=0.15)
    f.fold([(846, 830), (852, 1100), (856, 1350)], far, width=3, depth=0.15, lift=0.2)
    f.fold([(770, 1000), (760, 1100), (772, 1240)], near, width=8, depth=0.25, lift=0.05)
    f.fold([(796, 830), (804, 1100), (812, 1356)], np.maximum(near, far), width=6, depth=0.35, lift=0.0)
    f.part([(716, 1352), (786, 1352), (794, 1368), (776, 1380), (712, 1382), (702, 1372)], SHOE, soft=6, sheen=0.8,
           gloss=2.0, shadow=0.2)
    f.part([(818, 1350), (894, 1350), (914, 1364), (908, 1376), (830, 1378)], SHOE, soft=6, sheen=0.5, gloss=2.0,
           shadow=0.2)
    f.light(gauss(H, W, 906, 1366, 10, 4), WARM, 0.4)


def woman_jacket(f):
    stripe = (13.0, 0.3, 0.09)
    # she leans a little towards him: shoulders to the left of the hips, the far hip out
    body = f.part([(736, 388), (690, 396), (662, 412), (652, 450), (664, 520), (686, 590), (706, 640), (700, 700),
                   (690, 770), (696, 812), (770, 824), (846, 818), (890, 804), (898, 740), (880, 680), (852, 636),
                   (862, 560), (874, 490), (880, 436), (868, 412), (822, 392)],
                  HER_SUIT, soft=26, stripes=stripe, sheen=0.45, shadow=0.3)
    f.fold([(712, 650), (730, 700), (724, 800)], body, width=6, depth=0.3, lift=0.06)
    f.fold([(850, 650), (840, 700), (860, 790)], body, width=6, depth=0.3, lift=0.12)
    f.part([(748, 396), (790, 396), (782, 520), (770, 610), (758, 520)], HER_SUIT * 0.72, soft=8,
           stripes=(10.0, 0.5, 0.08), shadow=0.4)
    f.part([(742, 368), (792, 368), (798, 396), (772, 450), (740, 396)], SHIRT, soft=6, sheen=0.2, shadow=0.2)
    f.part([(766, 396), (778, 396), (782, 470), (772, 486), (762, 470)], rgb("#0f0f12"), soft=3, sheen=0.5,
           shadow=0.3, smooth=False)
    f.part(None, GOLD * 0.7, soft=2, sheen=0.9, shadow=0.2, mask=line_mask(H, W, [(762, 440), (784, 440)], 3.5))
    for i in range(3):
        f.part(None, GOLD * 0.6, soft=2, sheen=0.8, gloss=1.5, shadow=0.3, mask=ellipse(772, 524 + i * 26, 3.8, 3.8))
    f.part([(746, 386), (720, 396), (696, 408), (708, 426), (702, 440), (730, 500), (764, 600), (770, 640),
            (762, 520), (754, 430)], HER_SUIT * 1.15, soft=10, sheen=0.3, cool=0.35, shadow=0.5,
           stripes=(10.0, 0.2, 0.07))
    f.part([(790, 386), (818, 394), (846, 402), (836, 424), (842, 438), (808, 500), (778, 600), (772, 640),
            (780, 520), (786, 430)], HER_SUIT * 1.15, soft=10, sheen=0.55, cool=0.1, shadow=0.5,
           stripes=(10.0, 0.6, 0.07))
    f.part(None, GOLD_SOFT * 0.8, soft=2, sheen=0.5, shadow=0.2, mask=ellipse(824, 444, 4, 3))


HEAD_TILT, HEAD_PIVOT, HEAD_DROP = -9, (760, 230), 8


def on_head(points, extra_tilt=0.0):
    """Places points drawn upright onto her tilted head."""
    return [(x, y + HEAD_DROP) for x, y in rotate(points, HEAD_TILT + extra_tilt, HEAD_PIVOT)]


def woman_head(f):
    f.part([(736, 336), (790, 336), (794, 392), (734, 392)], SKIN * 0.65, soft=8, sheen=0.3, shadow=0.0)
    f.part(on_head([(694, 228), (826, 226), (842, 270), (846, 320), (832, 350), (806, 348), (800, 300), (722, 300),
                    (714, 348), (690, 352), (678, 320), (680, 270)]), HAIR, soft=12, sheen=0.6,
           gloss=2.5, cool=0.25, shadow=0.3)
    face = f.part(on_head([(716, 232), (808, 230), (812, 266), (808, 302), (796, 332), (778, 352), (760, 358),
                           (742, 352), (724, 332), (712, 302), (708, 266)]),
                  SKIN, soft=12, sheen=0.6, gloss=2.0, cool=0.15, shadow=0.3, top_light=0.0)
    ys = np.arange(H, dtype=np.float32)[:, None]
    xs = np.arange(W, dtype=np.float32)[None, :]
    brim_line = 262 + HEAD_DROP + (xs - 760) * 0.16
    f.darken(np.clip(1 - (ys - brim_line) / 44, 0, 1), 0.75, face)
    f.darken(gauss(H, W, 722, 300 + HEAD_DROP, 14, 40), 0.3, face)
    f.light(gauss(H, W, 800, 310 + HEAD_DROP, 10, 14), WARM, 0.2, face)
    # round dark glasses in thin gold rims, a glint on each
    for cx, cy in on_head([(738, 282), (786, 282)]):
        f.part(None, GOLD * 0.7, soft=2, sheen=0.6, shadow=0.3, mask=ellipse(cx, cy, 19, 16, HEAD_TILT))
        f.part(None, rgb("#08080b"), soft=6, sheen=0.25, gloss=2.0, shadow=0.0,
               mask=ellipse(cx, cy, 16.5, 13.5, HEAD_TILT))
        f.light(gauss(H, W, cx + 8, cy - 6, 3.5, 2.5), GOLD_SOFT, 0.9)
    f.part(None, GOLD * 0.7, soft=2, sheen=0.5, shadow=0.0, mask=line_mask(H, W, on_head([(756, 280), (768, 280)]), 3))
    f.light(gauss(H, W, 790, 314 + HEAD_DROP, 4, 5), WARM, 0.25, face)
    f.part(on_head([(748, 334), (758, 329), (764, 331), (772, 329), (780, 334), (766, 341), (756, 341)]),
           rgb("#9b1f2c"), soft=3, sheen=0.5, gloss=2.0, shadow=0.2)
    cx, cy = on_head([(772, 333)])[0]
    f.light(gauss(H, W, cx, cy, 3, 1.5), rgb("#ffb0a0"), 0.35)
    woman_fedora(f)


def woman_fedora(f):
    """Pinched crown, dark band, and a snap brim pulled down over her right eye."""
    f.part(on_head([(704, 236), (700, 196), (708, 172), (732, 156), (756, 168), (784, 152), (810, 164), (822, 192),
                    (820, 236)], -4), HAT * 1.15, soft=14, sheen=0.7, gloss=2.5, cool=0.3, shadow=0.2)
    f.fold(on_head([(756, 168), (760, 200)], -4), None, width=5, depth=0.3, lift=0.15)
    f.part(on_head([(702, 212), (822, 208), (822, 236), (702, 240)], -4), rgb("#0b0b0d"), soft=4, sheen=0.4,
           shadow=0.3, smooth=False)
    f.light(line_mask(H, W, on_head([(704, 215), (820, 211)], -4), 1.8), GOLD, 0.5)
    f.part(on_head([(626, 234), (660, 222), (710, 226), (760, 226), (816, 222), (870, 222), (904, 234), (896, 250),
                    (862, 254), (810, 248), (760, 248), (712, 250), (664, 248)], -4),
           HAT, soft=6, sheen=0.8, gloss=2.0, cool=0.3, shadow=0.5)


def woman_hip_arm(f):
    """Her right arm: elbow out, hand on the hip."""
    upper = f.part([(836, 404), (872, 402), (902, 428), (930, 496), (952, 556), (962, 594), (934, 620), (906, 572),
                    (880, 512), (858, 464), (842, 432)], HER_SUIT * 1.05, soft=16, sheen=0.65, cool=0.1, shadow=0.5)
    f.fold([(920, 560), (932, 590), (950, 596)], upper, width=4, depth=0.3, lift=0.1)
    f.part([(958, 584), (940, 626), (904, 680), (880, 712), (856, 700), (876, 664), (912, 608), (930, 580)],
           HER_SUIT * 1.1, soft=12, sheen=0.6, cool=0.15, shadow=0.55)
    f.part([(880, 700), (878, 692), (858, 682), (852, 694)], SHIRT * 0.9, soft=2, sheen=0.3, shadow=0.3, smooth=False)
    f.part([(880, 698), (886, 716), (874, 740), (856, 754), (842, 750), (848, 730), (860, 706)], SKIN, soft=6,
           sheen=0.5, gloss=2.0, shadow=0.5)


def ground_shadow(alpha):
    """Soft contact shadow so the pair stands on the ground rather than floats."""
    shadow = gauss(H, W, 500, 1388, 230, 13) * 0.6 + gauss(H, W, 771, 1376, 130, 10) * 0.45
    return np.maximum(alpha, np.clip(shadow, 0, 0.7))


def paint_pair():
    her, him = woman(), man()
    rgb_ = her.rgb * (1 - him.alpha[..., None]) + him.rgb
    alpha = her.alpha * (1 - him.alpha) + him.alpha
    # the man blocks some of the light that reaches her: a soft shadow on her near side
    cast = np.roll(blur(him.alpha, 22), (10, 26), axis=(0, 1)) * (1 - him.alpha)
    rgb_ *= (1 - 0.45 * cast * her.alpha)[..., None]
    figure_alpha = alpha
    alpha = ground_shadow(alpha)
    straight = np.where(figure_alpha[..., None] > 1e-3, rgb_ / np.maximum(figure_alpha, 1e-3)[..., None], 0)
    return np.dstack([np.clip(straight, 0, 1), np.clip(alpha, 0, 1)])


def main():
    save(to_image(paint_pair(), "RGBA"), os.path.join(ASSETS, "hero.png"))


if __name__ == "__main__":
    main()
