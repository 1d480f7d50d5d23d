"""The pair of figures on the right of the page, on a transparent background.

Each figure is a stack of flat shapes (coat, sleeves, lapels, hat, ...) drawn
back to front. Every shape gets a soft vertical shading, a warm rim light on
its right edge (the lit entrance behind them) and a cool one on its left, which
keeps the figures crisp and readable against the dark courtyard.
"""
import os

import numpy as np

from common import ASSETS, blur, ellipse_mask, gauss, line_mask, polygon_mask, rgb, save, to_image

W, H = 1122, 1402
WARM_RIM = rgb("#ffcf8e")
COOL_RIM = rgb("#7d95b8")
GOLD = rgb("#d9b25a")
GOLD_SOFT = rgb("#e7c988")

COAT = rgb("#1a1b20")
MAN_SUIT = rgb("#1e2129")
HER_SUIT = rgb("#221d24")
SHIRT = rgb("#cfc6b4")
SKIN = rgb("#b3836a")
HAT = rgb("#16161a")
SHOE = rgb("#0c0c0e")


class Canvas:
    """Premultiplied RGBA layers composited back to front."""

    def __init__(self):
        self.rgb = np.zeros((H, W, 3), np.float32)
        self.alpha = np.zeros((H, W), np.float32)

    def put(self, mask, colour):
        m = mask[..., None]
        self.rgb = self.rgb * (1 - m) + colour * m
        self.alpha = self.alpha * (1 - mask) + mask

    def glow(self, weight, colour, strength):
        """Light that adds to what is there (cigar ember, highlights) without covering it."""
        self.rgb += weight[..., None] * colour * strength
        self.alpha = np.maximum(self.alpha, np.clip(weight * strength, 0, 1))


def rim(mask, dx, width):
    """Band inside `mask` along its edge facing direction dx (+1 right, -1 left),
    with a fainter band along its top, since the light comes slightly from above."""
    side = np.clip(mask - np.roll(mask, -dx * width, axis=1), 0, 1)
    top = np.clip(mask - np.roll(mask, max(2, width // 2), axis=0), 0, 1)
    return blur(side + 0.3 * top, 1.5) * mask


def shade(mask, top, bottom, colour, light=1.0, dark=0.55):
    """Colour of a part, lighter at `top` row and darker towards `bottom`."""
    ys = np.arange(H, dtype=np.float32)[:, None]
    t = np.clip((ys - top) / max(bottom - top, 1), 0, 1)
    return colour * (light + (dark - light) * t)[..., None] * np.ones((1, W, 1), np.float32)


def pinstripes(mask, spacing, seed_offset, strength=0.05):
    """Faint chalk stripes of a vintage suit cloth."""
    xs = np.arange(W, dtype=np.float32)[None, :]
    stripes = np.clip(1 - np.abs(((xs + seed_offset) % spacing) - spacing / 2) / 1.2, 0, 1)
    return (mask * stripes)[..., None] * strength


def part(canvas, points, colour, top=None, bottom=None, warm=0.55, cool=0.22, rim_width=7,
         smooth=True, stripes=None, dark=0.55):
    mask = polygon_mask(H, W, [points], smooth=smooth)
    ys = [p[1] for p in points]
    xs = [p[0] for p in points]
    fill = shade(mask, top if top is not None else min(ys), bottom if bottom is not None else max(ys),
                 colour, dark=dark)
    # turned towards the light on the right: the far side of every part falls off
    across = np.clip((np.arange(W, dtype=np.float32) - min(xs)) / max(max(xs) - min(xs), 1), 0, 1)
    fill = fill * (0.72 + 0.38 * across)[None, :, None]
    if stripes:
        fill = fill + pinstripes(mask, *stripes)
    canvas.put(mask, fill)
    if warm:
        canvas.rgb += rim(mask, 1, rim_width)[..., None] * WARM_RIM * warm
    if cool:
        canvas.rgb += rim(mask, -1, rim_width - 2)[..., None] * COOL_RIM * cool
    return mask


def button(canvas, x, y, r, colour=GOLD):
    canvas.put(ellipse_mask(H, W, x, y, r, r), colour * 0.75)
    canvas.glow(gauss(H, W, x + r * 0.3, y - r * 0.3, r * 0.35), GOLD_SOFT, 0.8)


# --- the man: flat cap, long open overcoat, three-piece suit, cigar -----------

def man(c):
    man_coat_back(c)
    man_legs(c)
    man_suit(c)
    man_coat_front(c)
    man_right_arm(c)
    man_head(c)
    man_left_arm(c)


def man_legs(c):
    stripes = (15, 3, 0.045)
    part(c, [(338, 690), (418, 690), (414, 1000), (402, 1340), (352, 1342), (344, 1000)], MAN_SUIT,
         stripes=stripes, smooth=False)
    part(c, [(420, 690), (505, 690), (508, 1000), (520, 1336), (468, 1340), (438, 1000)], MAN_SUIT,
         stripes=stripes, smooth=False)
    # trouser creases catch a little light
    c.rgb += line_mask(H, W, [(470, 760), (492, 1330)], 2)[..., None] * WARM_RIM * 0.12
    part(c, [(340, 1330), (405, 1330), (410, 1360), (404, 1386), (316, 1388), (318, 1362)], SHOE, warm=0.9, rim_width=5)
    part(c, [(462, 1326), (524, 1326), (548, 1356), (556, 1384), (466, 1388), (462, 1360)], SHOE, warm=0.9, rim_width=5)
    c.glow(gauss(H, W, 340, 1366, 14, 5), WARM_RIM, 0.35)
    c.glow(gauss(H, W, 530, 1364, 14, 5), WARM_RIM, 0.45)


def man_coat_back(c):
    """The inside of the open coat, seen behind the suit."""
    part(c, [(300, 300), (545, 300), (585, 700), (612, 1040), (262, 1040), (282, 700)], COAT * 0.55,
         warm=0.0, cool=0.0, dark=0.35)


def man_suit(c):
    stripes = (15, 3, 0.045)
    part(c, [(335, 305), (505, 305), (520, 560), (512, 720), (328, 720), (320, 560)], MAN_SUIT, stripes=stripes)
    part(c, [(392, 262), (448, 262), (466, 300), (422, 455), (376, 300)], SHIRT, warm=0.3, cool=0.0, dark=0.6)
    part(c, [(412, 300), (432, 300), (438, 318), (444, 420), (422, 450), (402, 420), (408, 318)], rgb("#5d1c25"),
         warm=0.4, cool=0.0, rim_width=3, smooth=False)
    part(c, [(409, 290), (435, 290), (438, 312), (406, 312)], rgb("#4d161e"), warm=0.3, cool=0.0, rim_width=3, smooth=False)
    # waistcoat, buttoned, with the watch chain across it
    part(c, [(350, 330), (404, 420), (422, 455), (442, 420), (494, 330), (506, 560), (500, 690),
             (422, 712), (340, 690), (334, 560)], MAN_SUIT * 0.9, stripes=stripes, warm=0.3, cool=0.1)
    for i in range(5):
        button(c, 422, 480 + i * 44, 5.5)
    chain = [(422, 568), (440, 586), (462, 592), (482, 586), (492, 572)]
    c.put(line_mask(H, W, chain, 3.2), GOLD * 0.9)
    c.glow(line_mask(H, W, chain[1:4], 1.2), GOLD_SOFT, 0.6)


def man_coat_front(c):
    """Both fronts of the long coat with their wide lapels."""
    part(c, [(262, 318), (330, 296), (356, 420), (372, 620), (352, 1040), (248, 1032), (262, 700), (255, 480)],
         COAT, top=300, bottom=1040, warm=0.25, cool=0.3)
    part(c, [(510, 296), (582, 318), (590, 480), (598, 700), (624, 1030), (508, 1040), (490, 620), (492, 420)],
         COAT, top=300, bottom=1040, warm=0.7, cool=0.1)
    # lapels: broad peaks pointing to the shoulders
    part(c, [(336, 300), (372, 272), (392, 320), (404, 430), (392, 470), (360, 380), (318, 340), (345, 330)],
         COAT * 1.15, warm=0.3, cool=0.35, rim_width=5, smooth=False)
    part(c, [(506, 300), (470, 272), (452, 320), (440, 430), (452, 470), (486, 380), (528, 340), (498, 330)],
         COAT * 1.15, warm=0.7, cool=0.0, rim_width=5, smooth=False)
    for y in (760, 860):
        button(c, 362, y, 6, rgb("#2a2a30"))
    pocket = [(272, 760), (345, 752), (345, 770), (272, 778)]
    part(c, pocket, COAT * 0.7, warm=0.0, cool=0.3, rim_width=3, smooth=False)


def man_right_arm(c):
    """Sleeve down the figure's right side, the hand tucked in the coat pocket."""
    part(c, [(262, 318), (300, 322), (312, 420), (318, 560), (330, 700), (336, 770), (286, 776),
             (266, 700), (246, 560), (240, 420)], COAT * 1.05, top=320, bottom=780, warm=0.2, cool=0.45)


def man_head(c):
    part(c, [(398, 230), (444, 230), (446, 282), (398, 282)], SKIN * 0.55, warm=0.3, cool=0.0, smooth=False)
    part(c, [(375, 150), (465, 150), (470, 200), (458, 240), (438, 258), (404, 258), (384, 240), (372, 200)],
         SKIN, top=150, bottom=260, warm=0.8, cool=0.1, rim_width=6, dark=0.7)
    part(c, [(463, 180), (478, 186), (476, 214), (464, 218)], SKIN * 0.8, warm=0.8, cool=0.0, rim_width=4)
    ys = np.arange(H, dtype=np.float32)[:, None]
    face = polygon_mask(H, W, [[(375, 150), (465, 150), (470, 200), (458, 240), (438, 258), (404, 258), (384, 240), (372, 200)]], smooth=True)
    # the cap's brim throws the eyes into shadow; the jaw turns away from the light
    brim_shadow = np.clip(1 - (ys - 168) / 34, 0, 1) * face
    c.rgb *= 1 - (brim_shadow * 0.75)[..., None]
    c.rgb -= (face * gauss(H, W, 395, 210, 16, 40))[..., None] * 0.18
    c.rgb -= (line_mask(H, W, [(426, 192), (432, 214), (424, 220)], 3) * face)[..., None] * 0.12
    c.rgb -= (line_mask(H, W, [(410, 236), (430, 236)], 3) * face)[..., None] * 0.14
    # flat cap: a soft crown pulled forward over a short stiff brim
    part(c, [(362, 168), (360, 134), (378, 108), (420, 98), (472, 102), (500, 118), (508, 140), (490, 168)],
         HAT, warm=0.8, cool=0.3, rim_width=7, stripes=(11, 5, 0.03))
    part(c, [(352, 172), (370, 156), (470, 150), (500, 156), (512, 170), (486, 182), (420, 186), (364, 182)],
         HAT * 0.8, warm=0.6, cool=0.2, rim_width=4)
    c.rgb -= (line_mask(H, W, [(372, 146), (424, 140), (490, 146)], 3))[..., None] * 0.05
    c.put(ellipse_mask(H, W, 432, 103, 7, 4), HAT * 1.4)


def man_left_arm(c):
    """Bent at the elbow, the hand at the chest with a cigar."""
    part(c, [(548, 316), (590, 340), (606, 470), (598, 560), (572, 600), (534, 592), (548, 520), (556, 430), (530, 330)],
         COAT * 1.1, top=320, bottom=600, warm=0.8, cool=0.0)
    part(c, [(572, 600), (534, 592), (490, 520), (474, 488), (506, 470), (536, 496), (566, 540), (590, 580)],
         COAT * 1.1, top=470, bottom=600, warm=0.8, cool=0.25, rim_width=6)
    part(c, [(474, 488), (506, 470), (512, 482), (480, 500)], SHIRT * 0.8, warm=0.4, cool=0.0, rim_width=3, smooth=False)
    c.put(ellipse_mask(H, W, 494, 488, 4, 4), GOLD)
    part(c, [(462, 470), (482, 452), (504, 458), (512, 478), (498, 492), (472, 494)], SKIN, warm=0.9, cool=0.0, rim_width=4)
    cigar = [(496, 462), (556, 438)]
    c.put(line_mask(H, W, cigar, 9), rgb("#3a2418"))
    c.put(line_mask(H, W, [(510, 457), (516, 454)], 10), GOLD * 0.8)
    c.glow(gauss(H, W, 557, 438, 4, 4), rgb("#ffb070"), 1.6)
    c.glow(gauss(H, W, 558, 438, 14, 14), rgb("#ff6a2a"), 0.45)
    smoke(c, 560, 432)


def smoke(c, x, y):
    """A thin curl of cigar smoke rising in the still air."""
    ts = np.linspace(0, 1, 60)
    path = [(x + 18 * np.sin(t * 7) * t + 40 * t, y - 260 * t) for t in ts]
    wisp = blur(line_mask(H, W, path, 3), 2.5) * np.clip(1.3 - np.abs(np.linspace(0, 1, H) - 0.2)[:, None] * 3, 0, 1)
    c.glow(wisp, rgb("#c8c3bc"), 0.25)


# --- the woman: fedora, sunglasses, fitted three-piece suit, hand on hip -------

def woman(c):
    woman_legs(c)
    woman_back_arm(c)
    woman_suit(c)
    woman_head(c)
    woman_hip_arm(c)


def woman_legs(c):
    stripes = (13, 7, 0.05)
    part(c, [(690, 720), (774, 720), (776, 1000), (772, 1350), (700, 1352), (704, 1000)], HER_SUIT, stripes=stripes, smooth=False)
    part(c, [(776, 720), (856, 720), (858, 1000), (878, 1346), (804, 1350), (786, 1000)], HER_SUIT, stripes=stripes, smooth=False)
    part(c, [(706, 1344), (764, 1344), (768, 1372), (764, 1388), (690, 1390), (692, 1370)], SHOE, warm=0.9, rim_width=4)
    part(c, [(812, 1340), (872, 1340), (900, 1378), (900, 1388), (826, 1390), (812, 1370)], SHOE, warm=0.9, rim_width=4)
    c.glow(gauss(H, W, 890, 1380, 12, 4), WARM_RIM, 0.5)


def woman_back_arm(c):
    part(c, [(660, 392), (694, 404), (700, 520), (694, 640), (690, 740), (652, 744), (640, 640), (636, 520)],
         HER_SUIT * 0.95, warm=0.0, cool=0.5, stripes=(13, 7, 0.05))
    part(c, [(652, 736), (690, 736), (694, 780), (672, 800), (650, 784)], SKIN * 0.8, warm=0.0, cool=0.3, rim_width=4)


def woman_suit(c):
    stripes = (13, 7, 0.05)
    # jacket body: padded shoulders, nipped waist, flared hips
    part(c, [(668, 388), (740, 362), (808, 362), (890, 392), (880, 520), (852, 610), (878, 700), (870, 760),
             (684, 760), (672, 700), (700, 610), (672, 520)], HER_SUIT, stripes=stripes, warm=0.65, cool=0.3)
    part(c, [(752, 352), (800, 352), (806, 390), (776, 500), (746, 390)], SHIRT * 1.05, warm=0.2, cool=0.0, dark=0.7)
    part(c, [(770, 382), (782, 382), (788, 470), (776, 500), (764, 470)], rgb("#101014"), warm=0.35, cool=0.0, rim_width=3,
         smooth=False)
    c.put(line_mask(H, W, [(764, 430), (790, 430)], 3), GOLD)
    # waistcoat under the open jacket
    part(c, [(736, 380), (776, 500), (816, 380), (828, 560), (822, 650), (776, 672), (730, 650), (724, 560)],
         HER_SUIT * 0.8, stripes=stripes, warm=0.25, cool=0.1)
    for i in range(4):
        button(c, 776, 530 + i * 36, 4.5)
    part(c, [(740, 366), (758, 360), (770, 440), (776, 500), (748, 580), (724, 470), (696, 410), (730, 400)],
         HER_SUIT * 1.2, warm=0.2, cool=0.4, rim_width=5, smooth=False)
    part(c, [(812, 366), (794, 360), (782, 440), (776, 500), (804, 580), (828, 470), (856, 410), (822, 400)],
         HER_SUIT * 1.2, warm=0.7, cool=0.0, rim_width=5, smooth=False)
    c.put(line_mask(H, W, [(836, 420), (846, 428)], 4), GOLD_SOFT)


def woman_head(c):
    part(c, [(756, 320), (796, 320), (800, 362), (752, 362)], SKIN * 0.6, warm=0.4, cool=0.0, smooth=False)
    # bobbed hair under the hat
    part(c, [(726, 236), (826, 236), (838, 300), (824, 336), (800, 318), (752, 318), (728, 336), (716, 300)],
         rgb("#140f0d"), warm=0.7, cool=0.2, rim_width=6)
    face = [(738, 230), (816, 230), (822, 280), (810, 318), (790, 338), (764, 338), (744, 318), (732, 280)]
    part(c, face, SKIN, warm=0.8, cool=0.15, rim_width=5, dark=0.8)
    fm = polygon_mask(H, W, [face], smooth=True)
    c.rgb -= (fm * gauss(H, W, 744, 290, 12, 40))[..., None] * 0.15
    ys = np.arange(H, dtype=np.float32)[:, None]
    c.rgb *= 1 - (fm * np.clip(1 - (ys - 236) / 26, 0, 1) * 0.6)[..., None]
    # round dark glasses with thin gold rims
    for cx in (758, 800):
        c.put(ellipse_mask(H, W, cx, 272, 18, 15), GOLD * 0.85)
        c.put(ellipse_mask(H, W, cx, 272, 15.5, 12.5), rgb("#07070a"))
        c.glow(gauss(H, W, cx + 6, 266, 4, 3), rgb("#e8ecf5"), 0.55)
    c.put(line_mask(H, W, [(776, 270), (782, 270)], 2.5), GOLD * 0.85)
    c.rgb -= (line_mask(H, W, [(782, 286), (786, 302), (780, 306)], 2.5) * fm)[..., None] * 0.12
    lips = [(768, 318), (778, 314), (788, 318), (778, 324)]
    c.put(polygon_mask(H, W, [lips], smooth=True), rgb("#8e1f2b"))
    c.glow(gauss(H, W, 782, 317, 3, 1.5), rgb("#ff8a8a"), 0.3)
    woman_fedora(c)


def woman_fedora(c):
    """Pinched crown, dark band with a gold thread, brim tilted over one eye."""
    part(c, [(728, 232), (732, 176), (754, 150), (780, 160), (802, 146), (826, 170), (830, 232)],
         HAT * 1.1, warm=0.85, cool=0.3, rim_width=7)
    part(c, [(729, 206), (829, 202), (830, 232), (728, 236)], rgb("#0a0a0c"), warm=0.4, cool=0.0, rim_width=3, smooth=False)
    c.put(line_mask(H, W, [(730, 209), (829, 205)], 2.2), GOLD)
    part(c, [(666, 246), (700, 230), (780, 226), (860, 222), (896, 226), (880, 240), (800, 250), (720, 256), (680, 256)],
         HAT, warm=0.8, cool=0.3, rim_width=5)
    c.rgb -= line_mask(H, W, [(780, 160), (786, 196)], 3)[..., None] * 0.06


def woman_hip_arm(c):
    """Arm bent, hand on the hip: the triangle that makes the pose."""
    part(c, [(858, 388), (896, 394), (920, 470), (946, 560), (940, 600), (900, 606), (888, 560), (870, 470)],
         HER_SUIT * 1.05, stripes=(13, 7, 0.05), warm=0.9, cool=0.0)
    part(c, [(940, 600), (900, 606), (866, 650), (846, 668), (862, 690), (906, 650), (946, 612)],
         HER_SUIT * 1.05, stripes=(13, 7, 0.05), warm=0.8, cool=0.3, rim_width=6)
    part(c, [(846, 660), (864, 652), (878, 668), (872, 690), (848, 694), (836, 680)], SKIN, warm=0.8, cool=0.0, rim_width=4)
    c.put(ellipse_mask(H, W, 898, 640, 4, 4), GOLD)


def ground_shadow(c):
    """Contact shadow under the shoes, so the pair stands rather than floats."""
    shadow = gauss(H, W, 610, 1388, 260, 14)
    c.alpha = np.maximum(c.alpha, shadow * 0.55)


def paint_pair():
    c = Canvas()
    ground_shadow(c)
    woman(c)
    man(c)
    return np.dstack([np.clip(c.rgb, 0, 1), np.clip(c.alpha, 0, 1)])


def main():
    save(to_image(paint_pair(), "RGBA"), os.path.join(ASSETS, "hero.png"))


if __name__ == "__main__":
    main()
