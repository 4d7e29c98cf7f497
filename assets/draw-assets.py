#!/usr/bin/python3
"""Draws every image file Corvane ships, into the folder this script lives in.

Needs Python 3 with Pillow and NumPy (Debian: apt-get install python3-pil python3-numpy).

    /usr/bin/python3 assets/draw-assets.py                 # redraw every image
    /usr/bin/python3 assets/draw-assets.py --preview P.png # also compose the record stack into P.png

The output is deterministic: the same script draws the same bytes, so a redraw
that changes nothing shows no diff. Shapes are drawn at several times the final
size and averaged down (supersampling); the record's rings come from radial
profiles that are box-filtered to one pixel before they are sampled, so even the
finest groove is drawn without stair steps or moire.
"""

import argparse
import io
import math
import os
import struct

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))

# The program's dark palette.
ACCENT = (0x00, 0xFF, 0xA2)          # primary
ON_ACCENT = (0x1D, 0x1D, 0x1D)       # on primary
SURFACE = (0x12, 0x12, 0x12)         # surface

SS = 4  # supersampling factor for shape masks


# ---------------------------------------------------------------------------
# small helpers

def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def band(x, lo, hi, soft):
    """1 inside [lo, hi], easing to 0 over `soft` on both sides."""
    return smoothstep(lo - soft, lo, x) * (1.0 - smoothstep(hi, hi + soft, x))


def cubic(p0, p1, p2, p3, n=64):
    """Points along a cubic Bezier curve, p0 included, p3 included."""
    pts = []
    for i in range(n + 1):
        t = i / n
        a, b, c, d = (1 - t) ** 3, 3 * (1 - t) ** 2 * t, 3 * (1 - t) * t * t, t ** 3
        pts.append((a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0],
                    a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1]))
    return pts


def arc_points(cx, cy, r, a0, a1, n=96):
    """Points along a circle arc, angles in degrees, y pointing down."""
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def grid(w, h, ss=1):
    """Pixel-centre coordinates of a w x h image sampled ss x ss times per pixel, in pixels."""
    xs = (np.arange(w * ss, dtype=np.float64) + 0.5) / ss
    ys = (np.arange(h * ss, dtype=np.float64) + 0.5) / ss
    return np.meshgrid(xs, ys)


def downsample(a, ss):
    """Averages ss x ss blocks of a 2-D (or 3-D, channels last) array."""
    h, w = a.shape[0] // ss, a.shape[1] // ss
    return a.reshape(h, ss, w, ss, *a.shape[2:]).mean(axis=(1, 3))


def to_u8(a):
    return np.clip(np.rint(a), 0, 255).astype(np.uint8)


def rgba_image(rgb, alpha):
    """rgb: h x w x 3 floats 0..255 (straight colour), alpha: h x w floats 0..1."""
    return Image.fromarray(np.dstack([to_u8(rgb), to_u8(alpha * 255.0)]), "RGBA")


def la_image(grey, alpha):
    """A greyscale image with alpha; grey in 0..255, alpha in 0..1."""
    return Image.fromarray(np.dstack([to_u8(grey), to_u8(alpha * 255.0)]), "LA")


def dither(h, w, seed):
    """A fixed triangular noise field of +-1 level; breaks up banding in dark gradients."""
    rng = np.random.default_rng(seed)
    return (rng.random((h, w)) - rng.random((h, w)))[..., None] * 0.9


class Mask:
    """A supersampled coverage mask for one shape, drawn with ImageDraw in final-pixel units."""

    def __init__(self, w, h, ss=SS):
        self.w, self.h, self.ss = w, h, ss
        self.img = Image.new("L", (w * ss, h * ss), 0)
        self.draw = ImageDraw.Draw(self.img)

    def _p(self, pts):
        return [(x * self.ss, y * self.ss) for x, y in pts]

    def polygon(self, pts, fill=255):
        self.draw.polygon(self._p(pts), fill=fill)
        return self

    def ellipse(self, cx, cy, rx, ry=None, fill=255):
        ry = rx if ry is None else ry
        s = self.ss
        self.draw.ellipse([(cx - rx) * s, (cy - ry) * s, (cx + rx) * s, (cy + ry) * s], fill=fill)
        return self

    def rounded_rect(self, x0, y0, x1, y1, r, fill=255):
        s = self.ss
        self.draw.rounded_rectangle([x0 * s, y0 * s, x1 * s, y1 * s], r * s, fill=fill)
        return self

    def stroke(self, pts, width, fill=255, caps=True):
        """A polyline with round joins and (optionally) round caps."""
        s = self.ss
        self.draw.line(self._p(pts), fill=fill, width=max(1, int(round(width * s))), joint="curve")
        if caps:
            for x, y in (pts[0], pts[-1]):
                self.ellipse(x, y, width / 2, fill=fill)
        return self

    def coverage(self):
        """Coverage 0..1 at final size."""
        return downsample(np.asarray(self.img, dtype=np.float64) / 255.0, self.ss)


class Canvas:
    """An RGBA float canvas (premultiplied) that shapes and gradients are painted onto."""

    def __init__(self, w, h, colour=None):
        self.w, self.h = w, h
        self.rgb = np.zeros((h, w, 3))
        self.a = np.zeros((h, w))
        if colour is not None:
            self.paint(np.ones((h, w)), colour)

    def paint(self, alpha, colour):
        """Paints `colour` (an RGB tuple or an h x w x 3 array) over the canvas with per-pixel alpha."""
        alpha = np.clip(alpha, 0.0, 1.0)
        col = np.broadcast_to(np.asarray(colour, dtype=np.float64), (self.h, self.w, 3))
        self.rgb = col * alpha[..., None] + self.rgb * (1.0 - alpha[..., None])
        self.a = alpha + self.a * (1.0 - alpha)
        return self

    def image(self, noise=None):
        a = np.maximum(self.a, 1e-9)[..., None]
        rgb = self.rgb / a
        if noise is not None:
            rgb = rgb + noise
        return rgba_image(rgb, self.a)


def lerp_colour(c0, c1, t):
    """Blend of two RGB colours by t (an array), as an h x w x 3 array."""
    c0, c1 = np.asarray(c0, dtype=np.float64), np.asarray(c1, dtype=np.float64)
    return c0 + (c1 - c0) * np.asarray(t)[..., None]


def save_png(img, rel):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, "PNG", optimize=True)
    return path


# ---------------------------------------------------------------------------
# the mark: a raven's head whose skull is a record, calling out to the right

LOGO_BOX = (-1.04, -1.04, 2.14, 1.28)  # x0, y0, x1, y1 of the mark in head radii


def logo_coverage(w, h, box, ss=SS):
    """Coverage of the mark drawn into `box` (x0, y0, x1, y1 in pixels) of a w x h image."""
    bx0, by0, bx1, by1 = box
    lx0, ly0, lx1, ly1 = LOGO_BOX
    k = min((bx1 - bx0) / (lx1 - lx0), (by1 - by0) / (ly1 - ly0))
    ox = (bx0 + bx1) / 2 - k * (lx0 + lx1) / 2
    oy = (by0 + by1) / 2 - k * (ly0 + ly1) / 2

    def P(x, y):
        return (ox + k * x, oy + k * y)

    def pts(seq):
        return [P(x, y) for x, y in seq]

    solid = Mask(w, h, ss)
    # head
    solid.ellipse(*P(0, 0), k * 1.0)
    # heavy beak: arched ridge, straight lower edge, tip hooked slightly down
    top = cubic((0.26, -0.966), (0.80, -0.82), (1.72, -0.44), (2.10, 0.14))
    bottom = cubic((2.10, 0.14), (1.75, 0.08), (1.30, 0.22), (0.86, 0.50))
    solid.polygon(pts(top + bottom + [(0.0, 0.0)]))
    # ruffled throat feathers under the beak, the raven's trait
    throat = [(0.86, 0.50), (0.60, 1.12), (0.44, 0.92), (0.16, 1.24), (0.04, 0.99),
              (-0.28, 1.20), (-0.42, 0.90)]
    solid.polygon(pts(throat + [(0.0, 0.0)]))

    cut = Mask(w, h, ss)
    # grooves around the back of the head
    for r in (0.50, 0.74):
        cut.stroke(pts(arc_points(0, 0, r, 112, 262)), k * 0.085)
    # the eye, which is the record's spindle hole
    cut.ellipse(*P(0.02, -0.02), k * 0.17)

    return np.clip(solid.coverage() - cut.coverage(), 0.0, 1.0)


def draw_logo_mono():
    h = 128
    lx0, ly0, lx1, ly1 = LOGO_BOX
    w = int(math.ceil(h * (lx1 - lx0) / (ly1 - ly0)))
    cov = logo_coverage(w, h, (0, 0, w, h))
    white = np.full((h, w, 3), 255.0)
    return rgba_image(white, cov)


# ---------------------------------------------------------------------------
# folder placeholder: a dark tile with a folder in the accent colour

def draw_default_folder(size=256):
    n = size / 256.0
    _, y = grid(size, size)
    c = Canvas(size, size)
    tile = Mask(size, size).rounded_rect(0, 0, size, size, 43 * n).coverage()
    c.paint(tile, lerp_colour((0x2A, 0x2A, 0x2A), (0x19, 0x19, 0x19), y / size))
    # a hairline of light along the top edge of the tile
    rim = tile - Mask(size, size).rounded_rect(0, 1.5 * n, size, size, 43 * n).coverage()
    c.paint(np.clip(rim, 0, 1) * 0.10, (255, 255, 255))

    # back sheet with its tab
    x0, x1, y0, y1 = 58 * n, 198 * n, 70 * n, 186 * n
    back = Mask(size, size)
    back.rounded_rect(x0, y0, x0 + 54 * n, y0 + 40 * n, 10 * n)
    back.polygon(cubic((x0 + 44 * n, y0 + 1 * n), (x0 + 52 * n, y0 + 1 * n), (x0 + 56 * n, y0 + 14 * n),
                       (x0 + 64 * n, y0 + 14 * n), 16) + [(x0 + 64 * n, y0 + 24 * n), (x0 + 44 * n, y0 + 24 * n)])
    back.rounded_rect(x0, y0 + 14 * n, x1, y1, 10 * n)
    c.paint(back.coverage(), lerp_colour((0x00, 0x9E, 0x66), (0x00, 0x7A, 0x50), (y - y0) / (y1 - y0)))

    # a sheet of paper peeking out
    paper = Mask(size, size).rounded_rect(x0 + 10 * n, y0 + 26 * n, x1 - 10 * n, y1, 6 * n).coverage()
    c.paint(paper, lerp_colour((0xF2, 0xF2, 0xF2), (0xCC, 0xCC, 0xCC), (y - y0) / (y1 - y0)))

    # front flap, with a soft shadow falling on what lies behind it
    fy0 = y0 + 40 * n
    front = Mask(size, size).rounded_rect(x0, fy0, x1, y1, 10 * n)
    shadow = Image.fromarray(to_u8(front.coverage() * 255)).filter(ImageFilter.GaussianBlur(5 * n))
    shadow = np.asarray(shadow, dtype=np.float64) / 255.0
    c.paint(np.roll(shadow, -int(3 * n), axis=0) * 0.45 * back.coverage(), (0, 0, 0))
    c.paint(front.coverage(), lerp_colour((0x3D, 0xFF, 0xB8), (0x00, 0xD9, 0x8A), (y - fy0) / (y1 - fy0)))
    # light catching the top edge of the flap
    edge = front.coverage() - Mask(size, size).rounded_rect(x0, fy0 + 2.5 * n, x1, y1, 10 * n).coverage()
    c.paint(np.clip(edge, 0, 1) * 0.45, (255, 255, 255))
    return c.image()


# ---------------------------------------------------------------------------
# default album cover: a dark, colourful gradient with a record and a note

def music_note(m, cx, cy, h):
    """Two beamed eighth notes, `h` high, centred on (cx, cy), drawn into mask `m`."""
    u = h / 100.0
    heads = [(-21, 34), (23, 26)]  # note heads, relative to the centre
    for hx, hy in heads:
        pts = []
        for i in range(64):
            t = 2 * math.pi * i / 64
            ex, ey = 13.5 * math.cos(t), 9.5 * math.sin(t)
            a = math.radians(-22)
            pts.append((cx + u * (hx + ex * math.cos(a) - ey * math.sin(a)),
                        cy + u * (hy + ex * math.sin(a) + ey * math.cos(a))))
        m.polygon(pts)
    stem_w = 6.5
    for hx, hy in heads:
        sx = hx + 10.5
        m.polygon([(cx + u * (sx - stem_w), cy + u * (hy - 4)), (cx + u * sx, cy + u * (hy - 6)),
                   (cx + u * sx, cy + u * (hy - 82)), (cx + u * (sx - stem_w), cy + u * (hy - 80))])
    (ax, ay), (bx, by) = heads
    ax, bx = ax + 10.5, bx + 10.5
    beam = 15
    m.polygon([(cx + u * (ax - stem_w), cy + u * (ay - 80)), (cx + u * bx, cy + u * (by - 88)),
               (cx + u * bx, cy + u * (by - 88 + beam)), (cx + u * (ax - stem_w), cy + u * (ay - 80 + beam))])
    return m


def draw_default_cover(size=600):
    x, y = grid(size, size)
    u, v = x / size, y / size
    c = Canvas(size, size)

    # diagonal base: deep teal at the top left, navy in the middle, violet at the bottom right
    d = (u + v) / 2
    base = np.where(d[..., None] < 0.5,
                    lerp_colour((0x0B, 0x3A, 0x33), (0x12, 0x1D, 0x38), smoothstep(0, 0.5, d)),
                    lerp_colour((0x12, 0x1D, 0x38), (0x2B, 0x12, 0x3E), smoothstep(0.5, 1, d)))
    c.paint(np.ones((size, size)), base)

    def glow(gx, gy, radius, colour, strength):
        r = np.hypot(u - gx, v - gy) / radius
        c.paint(strength * np.exp(-r * r * 2.2), colour)

    glow(0.10, 0.08, 0.55, ACCENT, 0.34)
    glow(0.95, 0.10, 0.45, (0x2F, 0x6B, 0xFF), 0.22)
    glow(0.88, 0.95, 0.55, (0xB0, 0x3A, 0xE8), 0.30)
    glow(0.05, 0.95, 0.40, (0x1A, 0x8C, 0xB0), 0.16)

    # the record: a dark translucent disc with fine rings and two soft reflections
    cx = cy = size / 2
    r = np.hypot(x - cx, y - cy) / size
    R = 0.40
    disc = Mask(size, size).ellipse(cx, cy, R * size).coverage()
    c.paint(disc * 0.55, (0x06, 0x07, 0x0A))
    groove = 0.5 + 0.5 * np.cos(2 * math.pi * r / 0.0075)
    ringband = band(r, 0.165, 0.385, 0.004)
    c.paint(disc * ringband * groove * 0.05, (255, 255, 255))
    for rr in (0.22, 0.29, 0.34):  # gaps between the tracks
        c.paint(disc * band(r, rr - 0.002, rr + 0.002, 0.0015) * 0.10, (255, 255, 255))
    ang = np.arctan2(y - cy, x - cx)
    sheen = np.abs(np.cos(ang - math.radians(-45))) ** 10
    c.paint(disc * ringband * sheen * 0.16, (0xD8, 0xFF, 0xF0))
    rim = disc - Mask(size, size).ellipse(cx, cy, R * size - 2.0).coverage()
    c.paint(np.clip(rim, 0, 1) * 0.18, (255, 255, 255))

    # the label, in the accent colour, with a dark note on it
    L = 0.145
    label = Mask(size, size).ellipse(cx, cy, L * size).coverage()
    c.paint(label, lerp_colour((0x4D, 0xFF, 0xC0), (0x00, 0xC7, 0x85), smoothstep(-L, L, (u - 0.5 + v - 0.5) / 1.4)))
    c.paint(label * band(r, 0.118, 0.120, 0.0015) * 0.18, ON_ACCENT)
    note = music_note(Mask(size, size), cx + 2, cy + 4, 0.15 * size).coverage()
    c.paint(note, ON_ACCENT)

    return c.image(noise=dither(size, size, seed=7)).convert("RGB")


# ---------------------------------------------------------------------------
# default avatar: a neutral silhouette on a dark tile with a hint of the accent

def draw_default_avatar(size=256):
    x, y = grid(size, size)
    u, v = x / size, y / size
    c = Canvas(size, size)
    r = np.hypot(u - 0.5, v - 0.38)
    c.paint(np.ones((size, size)), lerp_colour((0x2C, 0x33, 0x30), (0x15, 0x17, 0x16), smoothstep(0.0, 0.75, r)))
    c.paint(np.exp(-((u - 0.5) ** 2 + (v - 1.05) ** 2) / 0.09) * 0.22, ACCENT)

    fig = Mask(size, size)
    fig.ellipse(0.5 * size, 0.40 * size, 0.165 * size)
    fig.ellipse(0.5 * size, 1.02 * size, 0.36 * size, 0.34 * size)
    cov = fig.coverage()
    c.paint(cov, lerp_colour((0x9A, 0xA3, 0xA0), (0x6A, 0x72, 0x6F), smoothstep(0.2, 1.0, v)))
    return c.image(noise=dither(size, size, seed=11)).convert("RGB")


# ---------------------------------------------------------------------------
# the record, drawn at S x S in three layers:
#   spinning  the disc over the cover; the cover shows through the label hole
#   static    the fixed light: a contact shadow, the lit edge, a soft gradient
#   effect    the sheen on the grooves, white with alpha, tinted at run time
# Radii below are fractions of S; the disc's edge is at 0.5.

VINYL_S = 1024
VINYL_SS = 2          # samples per pixel along each axis
LABEL_R = 0.220       # the cover shows inside this radius
HOLE_R = 0.0125       # spindle hole
RUNOUT_R = (0.228, 0.262)
PROGRAM_R = (0.262, 0.478)
LEADIN_R = (0.478, 0.489)
EDGE_R = 0.5


class Radial:
    """A radial profile: values along r, box-filtered to one pixel and sampled per sub-pixel."""

    def __init__(self, size=VINYL_S, fine=16, r_max=0.75):
        self.size, self.fine = size, fine
        self.r = (np.arange(int(r_max * size * fine)) + 0.5) / (size * fine)

    def smooth(self, values, width_px=1.0):
        k = max(1, int(round(width_px * self.fine)))
        kernel = np.ones(k) / k
        padded = np.pad(values, (k, k), mode="edge")
        return np.convolve(padded, kernel, mode="same")[k:-k]

    def sample(self, values, r_px):
        return np.interp(r_px, self.r, self.smooth(values))


def vinyl_polar(size=VINYL_S, ss=VINYL_SS):
    x, y = grid(size, size, ss)
    dx, dy = (x - size / 2) / size, (y - size / 2) / size
    return np.hypot(dx, dy), np.arctan2(dy, dx), dx, dy


def groove_pattern(r, seed=3):
    """Fine grooves, their loudness varying from track to track, and the quiet gaps between tracks.

    Returns (grooves 0..1, loudness 0..1, gap 0..1) along r."""
    rng = np.random.default_rng(seed)
    pitch = 0.0034
    grooves = (0.5 + 0.5 * np.cos(2 * math.pi * r / pitch)) ** 2
    loud = np.zeros_like(r)
    for wl in (0.004, 0.007, 0.013, 0.029):
        loud += np.cos(2 * math.pi * r / wl + rng.uniform(0, 2 * math.pi)) * rng.uniform(0.5, 1.0)
    loud = smoothstep(-2.0, 2.0, loud)
    gaps = np.zeros_like(r)
    lo, hi = PROGRAM_R
    edges = np.sort(rng.uniform(lo + 0.02, hi - 0.02, 5))
    for e in edges:
        gaps = np.maximum(gaps, band(r, e - 0.0012, e + 0.0012, 0.0006))
    return grooves, loud, gaps


def draw_vinyl_spinning():
    prof = Radial()
    r = prof.r
    grooves, loud, gaps = groove_pattern(r)
    prog = band(r, PROGRAM_R[0], PROGRAM_R[1], 0.0008)

    grey = np.full_like(r, 18.0)
    # grooves: the louder the passage, the more light the groove walls scatter
    grey += prog * (1 - gaps) * (3.0 + grooves * (4.0 + 7.0 * loud) + loud * 3.0)
    # quiet gaps between tracks are smooth, so they look darker and glossier
    grey -= prog * gaps * 6.0
    # run-out: smooth vinyl with the final spiral and the locked groove
    runout = band(r, RUNOUT_R[0], RUNOUT_R[1], 0.0006)
    grey += runout * 3.0
    for rr in (0.236, 0.2405, 0.2445):
        grey += band(r, rr - 0.0005, rr + 0.0005, 0.0004) * 14.0
    # lead-in: a few widely spaced grooves
    leadin = band(r, LEADIN_R[0], LEADIN_R[1], 0.0006)
    grey += leadin * (5.0 + 8.0 * (0.5 + 0.5 * np.cos(2 * math.pi * (r - LEADIN_R[0]) / 0.0036)) ** 4)
    # the rounded edge: a lip that catches light, then falls away
    grey += 24.0 * band(r, 0.4935, 0.4960, 0.0016) - 8.0 * band(r, 0.4985, 0.5, 0.0008)
    # the raised ring around the label and the step down onto it
    grey += 26.0 * band(r, 0.2245, 0.2265, 0.0015) - 12.0 * band(r, LABEL_R, 0.2225, 0.0005)

    alpha = (r >= LABEL_R).astype(np.float64) * (r < EDGE_R)
    # the label lies a little below the vinyl: a soft shadow along its rim
    lab = r < LABEL_R
    grey = np.where(lab, 0.0, grey)
    alpha = np.where(lab, 0.42 * smoothstep(LABEL_R - 0.016, LABEL_R, r) ** 2, alpha)
    # a faint pressing ring in the paper of the label
    alpha = np.where(lab, alpha + 0.10 * band(r, 0.0700, 0.0712, 0.0008), alpha)
    grey = np.where(lab & (np.abs(r - 0.0725) < 0.0015), 255.0, grey)
    alpha = np.where(lab, alpha + 0.06 * band(r, 0.0720, 0.0730, 0.0008), alpha)
    # the spindle in its hole
    gap = band(r, HOLE_R - 0.002, HOLE_R, 0.0006)
    metal = r < HOLE_R - 0.002
    grey = np.where(metal, 150.0 - 60.0 * r / HOLE_R, np.where(gap > 0, 8.0, grey))
    alpha = np.where(metal, 1.0, np.maximum(alpha, gap * 0.9))

    rr, _, _, _ = vinyl_polar()
    g = downsample(prof.sample(grey * alpha, rr), VINYL_SS)
    a = downsample(prof.sample(alpha, rr), VINYL_SS)
    return la_image(g / np.maximum(a, 1e-6), a)


def draw_vinyl_static():
    rr, ang, dx, dy = vinyl_polar()
    inside = smoothstep(EDGE_R + 0.0006, EDGE_R - 0.0006, rr)
    # fixed light from the top left
    light = np.cos(ang - math.radians(-135))
    # a soft shadow where the disc meets what lies under it
    shadow = (1 - inside) * 0.55 * np.exp(-(rr - EDGE_R) / 0.005)
    # the lit and the shaded side of the edge
    rim = band(rr, 0.4935, 0.4975, 0.0012) * inside
    rim_hi = rim * 0.42 * np.clip(light, 0, 1) ** 3
    rim_lo = rim * 0.35 * np.clip(-light, 0, 1) ** 2
    # a broad gradient across the whole disc, label included
    t = (dx + dy) / 0.7
    wash_hi = inside * 0.07 * np.clip(-t, 0, 1)
    wash_lo = inside * 0.16 * np.clip(t, 0, 1)
    # a glint on the spindle
    glint = np.exp(-(((dx + 0.004) ** 2 + (dy + 0.004) ** 2) / 0.003 ** 2)) * 0.8

    white = rim_hi + wash_hi + glint
    black = shadow + rim_lo + wash_lo
    a = np.clip(white + black - white * black, 0, 1)
    g = 255.0 * white / np.maximum(white + black, 1e-9)
    return la_image(downsample(g * a, VINYL_SS) / np.maximum(downsample(a, VINYL_SS), 1e-6),
                    downsample(a, VINYL_SS))


def draw_vinyl_effect():
    prof = Radial()
    r = prof.r
    grooves, loud, gaps = groove_pattern(r)
    prog = band(r, PROGRAM_R[0], PROGRAM_R[1], 0.0008)
    # how strongly each ring scatters light along the grooves
    scatter = prog * (1 - 0.6 * gaps) * (0.55 + 0.25 * grooves + 0.2 * loud)
    scatter += band(r, LEADIN_R[0], LEADIN_R[1], 0.0006) * 0.55
    scatter += band(r, RUNOUT_R[0] + 0.002, RUNOUT_R[1], 0.001) * 0.35
    scatter += band(r, 0.4925, 0.4960, 0.0015) * 0.5

    rr, ang, _, _ = vinyl_polar()
    s = prof.sample(scatter, rr)
    # two opposite wedges of light along the top-left to bottom-right diagonal
    c = np.abs(np.cos(ang - math.radians(45)))
    wedge = 0.62 * c ** 70 + 0.30 * c ** 9 + 0.06 * c ** 2
    a = downsample(np.clip(s * wedge, 0, 1), VINYL_SS)
    return la_image(np.full_like(a, 255.0), a)


# ---------------------------------------------------------------------------
# app icon: the mark in dark on an accent tile

def draw_icon(size):
    _, y = grid(size, size)
    c = Canvas(size, size)
    m = max(1.0, size / 48.0)
    tile = Mask(size, size, 8).rounded_rect(m, m, size - m, size - m, size * 0.22).coverage()
    c.paint(tile, lerp_colour((0x4A, 0xFF, 0xC0), (0x00, 0xCC, 0x86), y / size))
    pad = size * 0.17
    mark = logo_coverage(size, size, (pad, pad + size * 0.01, size - pad, size - pad + size * 0.01), ss=8)
    c.paint(mark * tile, ON_ACCENT)
    return c.image()


def write_ico(png_bytes, w, h, rel):
    """An .ico file holding one 32-bit image stored as PNG."""
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(png_bytes), 6 + 16)
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(head + entry + png_bytes)
    return path


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=True)
    return buf.getvalue()


def save_jpg(img, rel):
    path = os.path.join(HERE, rel)
    img.save(path, "JPEG", quality=92, optimize=True, subsampling=0)
    return path


# ---------------------------------------------------------------------------
# preview of the record stack as the player draws it (not shipped)

def record_stack(cover, S, turns, tint, spinning, static, effect):
    """The record as the player composes it, at S x S, turned by `turns`."""
    def fit(img):
        return img.convert("RGBA").resize((S, S), Image.LANCZOS)

    angle = -360.0 * turns  # PIL turns counter-clockwise
    out = Image.new("RGBA", (S, S), (0, 0, 0, 0))

    # turning: the cover clipped to a circle of 0.88 S, and the disc over it
    side = min(cover.size)
    cov = cover.convert("RGBA").crop(((cover.width - side) // 2, (cover.height - side) // 2,
                                      (cover.width + side) // 2, (cover.height + side) // 2))
    d = int(round(0.88 * S))
    cov = cov.resize((d, d), Image.LANCZOS)
    clip = Image.fromarray(to_u8(Mask(d, d).ellipse(d / 2, d / 2, d / 2).coverage() * 255))
    cov.putalpha(Image.fromarray(to_u8(np.asarray(cov.getchannel("A"), dtype=np.float64)
                                       * np.asarray(clip, dtype=np.float64) / 255)))
    turning = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    turning.alpha_composite(cov, ((S - d) // 2, (S - d) // 2))
    turning.alpha_composite(fit(spinning))
    out.alpha_composite(turning.rotate(angle, resample=Image.BICUBIC))

    # fixed
    out.alpha_composite(fit(static))

    # turning: the sheen in the tint colour, kept only inside the diagonal band
    x, y = grid(S, S)
    t = ((S - x) + y) / (2.0 * S)
    mask = np.interp(t, [0.0, 0.4, 0.5, 0.6, 1.0], [0.2, 0.2, 1.0, 0.2, 0.2])
    ea = np.asarray(fit(effect).getchannel("A"), dtype=np.float64) / 255.0
    sheen = rgba_image(np.broadcast_to(np.asarray(tint, dtype=np.float64), (S, S, 3)), ea * mask)
    out.alpha_composite(sheen.rotate(angle, resample=Image.BICUBIC))
    return out


def sample_cover(size=600):
    """A bright, busy stand-in for a real album cover."""
    x, y = grid(size, size)
    u, v = x / size, y / size
    c = Canvas(size, size, (0xF2, 0x8C, 0x28))
    c.paint(smoothstep(0.2, 0.9, v), (0xC2, 0x1E, 0x56))
    for i in range(7):
        c.paint(band(np.hypot(u - 0.3, v - 0.35), 0.05 + 0.07 * i, 0.08 + 0.07 * i, 0.004) * 0.5,
                (0xFF, 0xE0, 0x8A))
    c.paint(Mask(size, size).rounded_rect(0.55 * size, 0.6 * size, 0.9 * size, 0.9 * size, 30).coverage(),
            (0x1B, 0x3A, 0x6B))
    return c.image().convert("RGB")


def draw_preview(path):
    spinning = Image.open(os.path.join(HERE, "vinyl/vinyl-spinning.png"))
    static = Image.open(os.path.join(HERE, "vinyl/vinyl-static.png"))
    effect = Image.open(os.path.join(HERE, "vinyl/vinyl-effect.png"))
    default_cover = Image.open(os.path.join(HERE, "default-cover.png"))
    W, H, S = 1500, 760, 560
    sheet = Image.new("RGBA", (W, H), SURFACE + (255,))
    cases = [(default_cover, ACCENT, 0.0), (sample_cover(), (0xFF, 0xBF, 0x00), 0.13)]
    for i, (cover, tint, turns) in enumerate(cases):
        # the player's background: the cover, blurred, under a black veil
        bg = cover.convert("RGBA").resize((W // 2, W // 2)).crop((0, (W // 2 - H) // 2, W // 2, (W // 2 + H) // 2))
        bg = bg.filter(ImageFilter.GaussianBlur(30))
        bg.alpha_composite(Image.new("RGBA", bg.size, (0, 0, 0, 153)))
        sheet.alpha_composite(bg, (i * W // 2, 0))
        rec = record_stack(cover, S, turns, tint, spinning, static, effect)
        sheet.alpha_composite(rec, (i * W // 2 + (W // 2 - S) // 2, (H - S) // 2))
    sheet.convert("RGB").save(path)
    # the full-size stack, for a close look at the grooves
    big = Image.new("RGBA", (VINYL_S, VINYL_S), SURFACE + (255,))
    big.alpha_composite(record_stack(default_cover, VINYL_S, 0.0, ACCENT, spinning, static, effect))
    root, ext = os.path.splitext(path)
    big.convert("RGB").save(root + "-full" + ext)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", help="also compose the record stack into this file")
    args = parser.parse_args()

    outputs = [
        save_png(draw_logo_mono(), "logo-mono.png"),
        save_png(draw_default_folder(), "default-folder.png"),
        save_png(draw_default_cover(), "default-cover.png"),
        save_jpg(draw_default_avatar(), "default-avatar.jpg"),
    ]
    outputs += [
        save_png(draw_vinyl_spinning(), "vinyl/vinyl-spinning.png"),
        save_png(draw_vinyl_static(), "vinyl/vinyl-static.png"),
        save_png(draw_vinyl_effect(), "vinyl/vinyl-effect.png"),
    ]
    icon48 = draw_icon(48)
    outputs += [
        save_png(icon48, "icon/corvane.png"),
        save_png(draw_icon(256), "icon/corvane-256.png"),
        write_ico(png_bytes(icon48), 48, 48, "icon/corvane.ico"),
    ]
    for p in outputs:
        print(f"{os.path.relpath(p, HERE):32s} {os.path.getsize(p):8d} bytes")
    if args.preview:
        draw_preview(args.preview)


if __name__ == "__main__":
    main()
