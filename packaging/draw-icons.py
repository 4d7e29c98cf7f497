#!/usr/bin/python3
"""Draws the desktop icon into packaging/icons/hicolor, from the same mark and tile as the
program's own icon (assets/draw-assets.py).

Needs Python 3 with Pillow and NumPy (Debian: apt-get install python3-pil python3-numpy).

    /usr/bin/python3 packaging/draw-icons.py

Writes hicolor/<n>x<n>/apps/corvane.png for every size below and hicolor/scalable/apps/corvane.svg,
the same drawing as vector paths. The output is deterministic.
"""

import math
import os
import runpy
import types

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT = os.path.join(HERE, "icons", "hicolor")

SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def load_asset_script():
    # The asset script is a program, not a package: run it without its main and keep its names.
    names = runpy.run_path(os.path.join(ROOT, "assets", "draw-assets.py"), run_name="draw_assets")
    return types.SimpleNamespace(**names)


def svg_icon(da, size=256):
    """The icon as SVG: the same tile, gradient and mark as draw_icon(), in vector form."""
    m = max(1.0, size / 48.0)
    r = size * 0.22
    pad = size * 0.17
    box = (pad, pad + size * 0.01, size - pad, size - pad + size * 0.01)
    lx0, ly0, lx1, ly1 = da.LOGO_BOX
    bx0, by0, bx1, by1 = box
    k = min((bx1 - bx0) / (lx1 - lx0), (by1 - by0) / (ly1 - ly0))
    ox = (bx0 + bx1) / 2 - k * (lx0 + lx1) / 2
    oy = (by0 + by1) / 2 - k * (ly0 + ly1) / 2

    def P(x, y):
        return ox + k * x, oy + k * y

    def path(points):
        return "M" + " L".join(f"{x:.2f},{y:.2f}" for x, y in (P(*p) for p in points)) + " Z"

    def circle(cx, cy, radius):
        x, y = P(cx, cy)
        rr = k * radius
        return (f"M{x - rr:.2f},{y:.2f} a{rr:.2f},{rr:.2f} 0 1,0 {2 * rr:.2f},0 "
                f"a{rr:.2f},{rr:.2f} 0 1,0 {-2 * rr:.2f},0 Z")

    def arc(radius, a0, a1):
        x0, y0 = P(radius * math.cos(math.radians(a0)), radius * math.sin(math.radians(a0)))
        x1, y1 = P(radius * math.cos(math.radians(a1)), radius * math.sin(math.radians(a1)))
        large = 1 if (a1 - a0) % 360 > 180 else 0
        return f"M{x0:.2f},{y0:.2f} A{k * radius:.2f},{k * radius:.2f} 0 {large},1 {x1:.2f},{y1:.2f}"

    top = da.cubic((0.26, -0.966), (0.80, -0.82), (1.72, -0.44), (2.10, 0.14))
    bottom = da.cubic((2.10, 0.14), (1.75, 0.08), (1.30, 0.22), (0.86, 0.50))
    throat = [(0.86, 0.50), (0.60, 1.12), (0.44, 0.92), (0.16, 1.24), (0.04, 0.99),
              (-0.28, 1.20), (-0.42, 0.90)]
    solid = [circle(0, 0, 1.0), path(top + bottom + [(0.0, 0.0)]), path(throat + [(0.0, 0.0)])]
    grooves = [arc(radius, 112, 262) for radius in (0.50, 0.74)]
    eye = circle(0.02, -0.02, 0.17)
    on_accent = "#%02x%02x%02x" % da.ON_ACCENT

    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="{size}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#4affc0"/>
      <stop offset="1" stop-color="#00cc86"/>
    </linearGradient>
    <mask id="cut" maskUnits="userSpaceOnUse" x="0" y="0" width="{size}" height="{size}">
      <rect width="{size}" height="{size}" fill="#fff"/>
      <g fill="none" stroke="#000" stroke-width="{k * 0.085:.2f}" stroke-linecap="round">
        {" ".join(f'<path d="{g}"/>' for g in grooves)}
      </g>
      <path d="{eye}" fill="#000"/>
    </mask>
  </defs>
  <rect x="{m:.2f}" y="{m:.2f}" width="{size - 2 * m:.2f}" height="{size - 2 * m:.2f}" rx="{r:.2f}" fill="url(#tile)"/>
  <g fill="{on_accent}" mask="url(#cut)">
    {" ".join(f'<path d="{s}"/>' for s in solid)}
  </g>
</svg>
"""


def main():
    da = load_asset_script()
    for size in SIZES:
        path = os.path.join(OUT, f"{size}x{size}", "apps", "corvane.png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        da.draw_icon(size).save(path, "PNG", optimize=True)
        print(f"{os.path.relpath(path, HERE):44s} {os.path.getsize(path):8d} bytes")
    path = os.path.join(OUT, "scalable", "apps", "corvane.svg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(svg_icon(da))
    print(f"{os.path.relpath(path, HERE):44s} {os.path.getsize(path):8d} bytes")


if __name__ == "__main__":
    main()
