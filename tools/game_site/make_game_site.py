#!/usr/bin/env python3
"""Makes the local game site the launcher's windows show: the main window's
network background picture and the pages of its web views.

    make_game_site.py --out DIR

Writes under DIR (the local content server serves DIR at "/"):

  site/background.png    the main window's background, 1280 x 768
  site/background2.png   the same drawing at double resolution, 2560 x 1536,
                         for windows shown at scale 200
  site/game/h5/qv3/common/notice/index.html           the notice overview
  site/game/h5/qv3/common/client_code_tip/index.html  the text-encoding tip
  site/game/h5/qv3/mb/hof/qv3/index                   the hall of fame (no
                         extension: the server sends it as text/html)
  site/game/client/2020/v1.html, site/game/client/2020/hd/v1.html
  site/home/index.html, site/home/news.html           the home pages the
                         notice links lead to

The pictures are this program's own artwork: a night over a frozen lake
with an aurora, snowy ranges behind it and the game's name in gold at the
upper left, drawn for the window's controls (a darker strip behind the
link buttons at the top, a dark ground under the start button and the
progress line). Everything is shaded smoothly: the ranges' light comes
from their blurred slope and their feet fade into the mist, so no face
ends in a seam, and the ranges sink behind the forests on the shores. Like the window they carry a transparent outer band of 8
design pixels with rounded corners, so the window's shape and shadow show.
The double picture is drawn again at twice the samples, not scaled up.

The pages use UTF-8, inline CSS and script only, and reach nothing outside
the site. They talk to the launcher through the function its web view
injects:

    window.mbQuery(0x4001, request, function (customMsg, response) { ... })

with the requests "DragWnd" (mouse down on the page outside links and
buttons), "CloseWnd" (the close buttons), "openNotice" (the "查看游戏公告"
buttons of the hall of fame and the client pages) and "isHighResolution"
(answers "True" or "False"; with "True" a page doubles its layout, since a
view at scale 200 has twice the pixels: the view itself does not zoom). In
an ordinary browser the function is missing and the pages work without it.
In the launcher it exists before the page's first script runs and keeps
calls until the launcher is connected; then the window event
'mbQueryReady' fires. The pages ask for the resolution on that event, or
at load when the function is already there.

Only the Python standard library is used (PNG written with zlib and
struct). The same output on every run.
"""
import argparse
import math
import os
import random
import struct
import sys
import zlib

WIDTH, HEIGHT = 1280, 768  # design pixels
MARGIN = 8  # the window's transparent band
RADIUS = 8.0  # its rounded corners
HORIZON = 548.0  # where the lake meets the far shore


# ---------------------------------------------------------------------------
# PNG


def write_png(path, width, height, rows):
    """rows: an iterable of `height` bytes objects of width * 4 (RGBA)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    compressor = zlib.compressobj(6)
    parts = []
    for row in rows:
        parts.append(compressor.compress(b"\x00" + row))
    parts.append(compressor.flush())
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    tmp = path + ".tmp"
    with open(tmp, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", b"".join(parts)))
        out.write(chunk(b"IEND", b""))
    os.replace(tmp, path)


# ---------------------------------------------------------------------------
# The drawing, in design pixels; `k` samples per design pixel.


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def gradient(stops, t):
    """stops: [(position, (r, g, b)), ...] in rising positions."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, (t - p0) / (p1 - p0))
    return stops[-1][1]


SKY = [(0.0, (4, 8, 22)), (0.35, (10, 22, 52)), (0.62, (22, 44, 78)),
       (0.82, (40, 70, 96)), (1.0, (70, 104, 120))]
WATER = [(0.0, (26, 48, 66)), (0.4, (12, 24, 40)), (1.0, (4, 8, 16))]


def ridge(seed, base, peaks, xs, detail=9.0):
    """A mountain line: the highest of `peaks` mountains (heights in design
    pixels) with rounded tips and midpoint-displacement roughness over
    1024 + 1 points, sampled at `xs` with linear interpolation, so both
    resolutions draw the same line. The range sinks towards the shores,
    where the forests stand in front of it: between the trees' tips there is
    sky, not a bright speck of snow."""
    rnd = random.Random(seed)
    n = 1024
    pts = [0.0] * (n + 1)
    pts[0], pts[n] = rnd.uniform(-1, 1), rnd.uniform(-1, 1)
    step, scale = n, 1.0
    while step > 1:
        half = step // 2
        for i in range(half, n, step):
            pts[i] = (pts[i - half] + pts[i + half]) / 2 + rnd.uniform(-1, 1) * scale
        step, scale = half, scale * 0.62
    mountains = [(rnd.uniform(-60, WIDTH + 60), rnd.uniform(0.45, 1.0) * peaks,
                  rnd.uniform(0.55, 0.9)) for _ in range(9)]
    tip = 7.0  # the radius that rounds each peak
    out = []
    for x in xs:
        f = x / WIDTH * n
        i = min(int(f), n - 1)
        v = pts[i] + (pts[i + 1] - pts[i]) * (f - i)
        height = max(max(h - (math.sqrt((x - px) ** 2 + tip * tip) - tip) * slope, 0.0)
                     for px, h, slope in mountains)
        shore = smoothstep(clamp01((x - 230) / 170.0)) * smoothstep(clamp01((1080 - x) / 170.0))
        out.append(base - (height + detail * (1 + v)) * shore)
    return out


def smoothstep(t):
    return t * t * (3 - 2 * t)


def blurred(values, radius):
    """`values` under a moving average of 2 * radius + 1 samples, run three
    times (close to a Gaussian); the ends repeat the edge values."""
    n = len(values)
    out = list(values)
    for _ in range(3):
        prefix = [0.0]
        for v in out:
            prefix.append(prefix[-1] + v)
        nxt = []
        for i in range(n):
            a, b = max(i - radius, 0), min(i + radius + 1, n)
            lost = (radius - i) if i < radius else 0
            extra = (i + radius + 1 - n) if i + radius + 1 > n else 0
            total = prefix[b] - prefix[a] + out[0] * lost + out[-1] * extra
            nxt.append(total / (2 * radius + 1))
        out = nxt
    return out


def forest(seed, xs, left_end, right_start):
    """Pine silhouettes on both shores, over banks that slope into the
    lake; None where there is open water."""
    rnd = random.Random(seed)
    trees = []
    x = -10.0
    while x < WIDTH + 20:
        if x < left_end or x > right_start:
            inward = min(max(left_end - x, 0.0) if x < left_end else max(x - right_start, 0.0), 260)
            ground = HORIZON + 10
            height = rnd.uniform(50, 90) + inward * 0.55
            trees.append((x, height * rnd.uniform(0.13, 0.18), ground - height, ground))
        x += rnd.uniform(6, 13)
    out = []
    for x in xs:
        top = None
        for tx, half, tip, ground in trees:
            d = abs(x - tx)
            if d < half:
                # A pine: a spike with tiers of branches.
                f = d / half
                y = tip + (ground - tip) * f ** 0.9
                tiers = 5.0
                y -= (ground - tip) / tiers * 0.35 * (1.0 - f) * (((y - tip) / (ground - tip) * tiers) % 1.0)
                if top is None or y < top:
                    top = y
        if x < left_end + 240:
            bank = HORIZON + 4 + max(x - left_end, 0.0) ** 1.25 * 0.9
        elif x > right_start - 240:
            bank = HORIZON + 4 + max(right_start - x, 0.0) ** 1.25 * 0.9
        else:
            bank = None
        if bank is not None:
            top = bank if top is None else min(top, bank)
        out.append(top)
    return out


def stars(seed):
    rnd = random.Random(seed)
    out = []
    for _ in range(300):
        x = rnd.uniform(12, WIDTH - 12)
        y = 12 + rnd.random() ** 1.5 * 420
        size = 0.45 + rnd.random() ** 3 * 1.3
        out.append((x, y, size, (0.25 + rnd.random() * 0.75) * (1.0 - y / 500.0)))
    return out


def add_light(r, g, b, table, index, strength):
    """Adds entry `index` of a light table (none past its end)."""
    if index >= len(table):
        return r, g, b
    ar, ag, ab = table[index]
    return r + ar * strength, g + ag * strength, b + ab * strength


def render(k):
    """The picture with `k` samples per design pixel, as a list of RGBA rows."""
    w, h = WIDTH * k, HEIGHT * k
    xs = [(i + 0.5) / k for i in range(w)]
    ys = [(j + 0.5) / k for j in range(h)]

    # Aurora: two ribbons whose lower edges wave across the sky, brightest
    # at the edge and fading upwards, with rays along them.
    rnd = random.Random(7)
    ribbons = []
    for centre, amp, fade, gain, spread in ((178, 40, 46.0, 0.7, 640), (238, 28, 34.0, 0.5, 520)):
        a1, a2, a3 = (rnd.uniform(0, 6.28) for _ in range(3))
        edge = [centre + amp * math.sin(x / 190.0 + a1) + amp * 0.45 * math.sin(x / 71.0 + a2)
                for x in xs]
        rays = []
        for x in xs:
            r = 0.45 + 0.55 * math.sin(x / 8.0 + 3 * math.sin(x / 53.0 + a3)) ** 2
            rays.append(gain * r * clamp01(1.2 - abs(x - 760) / spread))
        table = []
        for i in range(int(160 * k)):
            d = i / k
            a = 0.3 + 0.7 * d / 5.0 if d < 5 else math.exp(-(d - 5) / fade)
            c = gradient([(0, (150, 255, 180)), (20, (70, 235, 180)), (70, (80, 130, 230)),
                          (160, (150, 80, 210))], d)
            table.append((c[0] * a, c[1] * a, c[2] * a))
        ribbons.append((edge, rays, table))

    far = ridge(11, 500, 120, xs)
    near = ridge(29, 530, 60, xs, 6.0)
    # Light from the moon, upper right: faces turned to it are lighter. The
    # slope is taken from the line blurred over some 20 design pixels, so a
    # face turns from lit to shaded over a band instead of at a seam below
    # each peak.
    def light(line):
        soft = blurred(line, int(20 * k))
        reach = 4 * k
        out = []
        for i in range(len(soft)):
            a, b = soft[max(i - reach, 0)], soft[min(i + reach, len(soft) - 1)]
            slope = (b - a) / (2.0 * reach / k)
            out.append(smoothstep(clamp01(0.5 + slope * 0.9)))
        return out
    ranges = (
        (far, light(far), (40, 52, 82), (30, 40, 66), (84, 100, 134), 80.0, (120, 140, 176),
         (222, 232, 244), 430.0, 16.0, 0.5, 60.0),
        (near, light(near), (22, 30, 50), (14, 20, 36), (50, 62, 92), 50.0, (84, 100, 132),
         (176, 190, 212), 486.0, 10.0, 0.4, 24.0),
    )
    trees = forest(37, xs, 300, 1010)
    title = title_layer(k)
    snow_waves = [9 * math.sin(x / 41.0 + 1.3) + 5 * math.sin(x / 13.0) for x in xs]

    # Stars and the moon, stamped per pixel.
    sparkle = {}
    for sx, sy, size, alpha in stars(5):
        reach = size + 1.5
        for py in range(int((sy - reach) * k), int((sy + reach) * k) + 1):
            for px in range(int((sx - reach) * k), int((sx + reach) * k) + 1):
                d = math.hypot((px + 0.5) / k - sx, (py + 0.5) / k - sy)
                v = alpha * (clamp01(size - d + 0.5) + 0.12 * clamp01(1 - d / reach))
                if v > 0:
                    sparkle[(px, py)] = sparkle.get((px, py), 0) + v
    moon_x, moon_y, moon_r = 1086.0, 130.0, 24.0

    cx0, cy0 = WIDTH / 2, HEIGHT * 0.45
    vig_x = [1.0 - 0.35 * ((x - cx0) / cx0) ** 4 for x in xs]

    bar = (124.0, 44.0, 868.0, 88.0)
    rows = []
    left, top, right, bottom = MARGIN, MARGIN, WIDTH - MARGIN, HEIGHT - MARGIN
    for j, y in enumerate(ys):
        row = bytearray(w * 4)
        if y < top or y > bottom:
            rows.append(bytes(row))
            continue
        sky = gradient(SKY, clamp01((y - top) / (HORIZON - top)))
        water = gradient(WATER, clamp01((y - HORIZON) / (bottom - HORIZON)))
        # Darker ground under the controls, and a darker strip at the top.
        ground = clamp01((y - 560) / 110.0) * 0.72 + clamp01((y - 670) / 90.0) * 0.18
        vig_y = 1.0 - 0.3 * clamp01((abs(y - cy0) / cy0)) ** 3
        in_bar_rows = bar[1] <= y <= bar[3]
        ripple = 0.55 + 0.45 * math.sin(y * 1.7 + 2.0 * math.sin(y * 0.31)) ** 2
        mirror = 2 * HORIZON - y
        # Corners: rows inside the rounded band need per-pixel coverage.
        corner_row = y < top + RADIUS or y > bottom - RADIUS
        for i, x in enumerate(xs):
            if x < left or x > right:
                continue
            if y < HORIZON:
                r, g, b = sky
                for edge, rays, table in ribbons:
                    d = edge[i] - y
                    if 0 <= d:
                        r, g, b = add_light(r, g, b, table, int(d * k), rays[i])
                    elif d > -14:
                        # A faint glow under the lower edge.
                        r, g, b = add_light(r, g, b, table, 0, 0.25 * (1 + d / 14.0) ** 2 * rays[i])
                s = sparkle.get((i, j))
                if s:
                    r += (255 - r) * min(s, 1.0)
                    g += (250 - g) * min(s, 1.0)
                    b += (235 - b) * min(s, 1.0)
                dm = math.hypot(x - moon_x, y - moon_y) if abs(x - moon_x) < 120 and abs(
                    y - moon_y) < 120 else 999.0
                if dm < 120:
                    halo = 0.22 * (1 - dm / 120.0) ** 2
                    r += (255 - r) * halo
                    g += (248 - g) * halo
                    b += (225 - b) * halo
                    disk = clamp01(moon_r - dm + 0.5)
                    if disk:
                        lit = clamp01((math.hypot(x - moon_x - 9, y - moon_y + 5) - moon_r + 6) / 8.0)
                        mc = mix((40, 52, 74), (250, 244, 222), lit)
                        r, g, b = mix((r, g, b), mc, disk)
                # Mountain ranges, far to near, with snow above their snow lines.
                for line, light, near_dark, far_dark, lit_base, fade, snow_dark, snow_lit, \
                        snow_line, snow_soft, snow_bias, snow_depth in ranges:
                    cov = clamp01((y - line[i]) * k + 0.5)
                    if cov:
                        depth = y - line[i]
                        lit = light[i]
                        base = mix(mix(near_dark, far_dark, clamp01(depth / fade)), lit_base, lit * 0.6)
                        # The snow line wanders; the snow thins out downhill.
                        wander = snow_waves[i]
                        snow = smoothstep(clamp01((snow_line + wander - y) / snow_soft + snow_bias)) * \
                            smoothstep(clamp01(1.0 - depth / snow_depth))
                        mc = mix(base, mix(snow_dark, snow_lit, lit), snow)
                        # Mist over the lake: the feet of the ranges fade
                        # into the sky's colour at the shore.
                        mc = mix(mc, sky, 0.45 * smoothstep(clamp01((y - HORIZON + 64) / 64.0)))
                        r, g, b = mix((r, g, b), mc, cov)
            else:
                r, g, b = water
                for edge, rays, table in ribbons:
                    d = edge[i] - mirror
                    if 0 <= d:
                        r, g, b = add_light(r, g, b, table, int(d * k), rays[i] * 0.4 * ripple)
                # The mountains' reflection, softer and fainter away from
                # the shore line.
                fade = 1.0 - 0.6 * clamp01((y - HORIZON) / 90.0)
                near_cov = clamp01((mirror - near[i]) * 0.5 + 0.5)
                far_cov = clamp01((mirror - far[i]) * 0.5 + 0.5)
                dim = 1.0 - fade * (0.2 * far_cov + 0.22 * near_cov)
                r, g, b = r * dim, g * (dim + 0.03 * near_cov), b * (dim + 0.08 * near_cov)
            t = trees[i]
            if t is not None:
                cov = clamp01((y - t) * k + 0.5)
                if cov:
                    r, g, b = mix((r, g, b), (5, 10, 16), cov)
            if ground:
                r, g, b = r * (1 - ground) + 3 * ground, g * (1 - ground) + 5 * ground, \
                    b * (1 - ground) + 12 * ground
            if in_bar_rows and bar[0] <= x <= bar[2]:
                ex = max(bar[0] + 6 - x, x - (bar[2] - 6), 0.0)
                ey = max(bar[1] + 6 - y, y - (bar[3] - 6), 0.0)
                shade = 0.38 * clamp01((6 - math.hypot(ex, ey)) * k + 0.5)
                r, g, b = r * (1 - shade), g * (1 - shade), b * (1 - shade)
                if abs(y - bar[1] - 1) < 0.5 or abs(y - bar[3] + 1) < 0.5:
                    gold = 0.55 * (1 - abs(x - (bar[0] + bar[2]) / 2) / ((bar[2] - bar[0]) / 2))
                    r, g, b = mix((r, g, b), (230, 194, 116), gold)
            v = vig_x[i] * vig_y
            r, g, b = r * v, g * v, b * v
            lettering = title.get((i, j))
            if lettering:
                gold, dark, shade = lettering
                r, g, b = r * (1 - shade), g * (1 - shade), b * (1 - shade)
                r, g, b = mix((r, g, b), (20, 14, 8), dark * 0.85)
                r, g, b = mix((r, g, b), title_colour(y), gold)
            alpha = 1.0
            if corner_row or x < left + RADIUS or x > right - RADIUS:
                dx = max(left + RADIUS - x, x - (right - RADIUS), 0.0)
                dy = max(top + RADIUS - y, y - (bottom - RADIUS), 0.0)
                dist = math.hypot(dx, dy)
                alpha = clamp01((RADIUS - dist) * k + 0.5)
                # A fine gold rim inside the edge.
                rim = 0.28 * clamp01(1 - abs(RADIUS - dist - 0.75) * k)
                r, g, b = mix((r, g, b), (230, 194, 116), rim)
            o = i * 4
            row[o] = int(min(r, 255.0))
            row[o + 1] = int(min(g, 255.0))
            row[o + 2] = int(min(b, 255.0))
            row[o + 3] = int(alpha * 255 + 0.5)
        rows.append(bytes(row))
    return rows


# ---------------------------------------------------------------------------
# The game's name: "ARDUNE" and a ringed "3", drawn as strokes (segments) of
# a simple lettering in gold with a dark edge and shadow.

def arc(cx, cy, r, a0, a1, steps=14):
    """Points on a circle, angles in degrees (0 right, 90 down)."""
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * t / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * t / steps))) for t in range(steps + 1)]


# Glyphs in cap heights (y down, 0 the top, 1 the baseline): width and
# polylines.
GLYPHS = {
    "A": (0.82, [[(0, 1), (0.41, 0), (0.82, 1)], [(0.17, 0.64), (0.65, 0.64)]]),
    "R": (0.66, [[(0, 1), (0, 0), (0.36, 0)] + arc(0.36, 0.25, 0.25, -90, 90) + [(0, 0.5)],
                 [(0.3, 0.5), (0.66, 1)]]),
    "D": (0.74, [[(0.24, 1), (0, 1), (0, 0), (0.24, 0)] + arc(0.24, 0.5, 0.5, -90, 90)]),
    "U": (0.7, [[(0, 0), (0, 0.65)] + arc(0.35, 0.65, 0.35, 180, 0) + [(0.7, 0)]]),
    "N": (0.7, [[(0, 1), (0, 0), (0.7, 1), (0.7, 0)]]),
    "E": (0.58, [[(0.58, 0), (0, 0), (0, 1), (0.58, 1)], [(0, 0.5), (0.48, 0.5)]]),
    "3": (0.5, [arc(0.24, 0.26, 0.24, -160, 90) + arc(0.24, 0.74, 0.26, -90, 160)]),
}
TITLE_X, TITLE_BASE, TITLE_CAP = 118.0, 222.0, 66.0  # design pixels
TITLE_STROKE = 0.15  # of the cap height


def title_strokes():
    """The name's segments in design pixels, grouped by glyph with each
    group's bounds: [((x0, y0, x1, y1), [(ax, ay, bx, by), ...]), ...]."""
    groups = []
    pen = TITLE_X
    cap = TITLE_CAP

    def add(points_lists, ox, oy, size):
        segs = []
        for line in points_lists:
            pts = [(ox + px * size, oy + py * size) for px, py in line]
            segs += [(a[0], a[1], b[0], b[1]) for a, b in zip(pts, pts[1:])]
        xs_ = [v for sg in segs for v in (sg[0], sg[2])]
        ys_ = [v for sg in segs for v in (sg[1], sg[3])]
        groups.append(((min(xs_), min(ys_), max(xs_), max(ys_)), segs))

    for letter in "ARDUNE":
        width, lines = GLYPHS[letter]
        add(lines, pen, TITLE_BASE - cap, cap)
        pen += (width + 0.24) * cap
    # The ringed 3, a little smaller, centred on the letters' middle.
    ring_r = cap * 0.66
    cx, cy = pen + ring_r, TITLE_BASE - cap / 2
    add([arc(0, 0, ring_r / (cap * 0.7), 0, 360, 48)], cx, cy, cap * 0.7)
    width, lines = GLYPHS["3"]
    add(lines, cx - width * cap * 0.72 / 2, cy - cap * 0.72 / 2, cap * 0.72)
    return groups


def segment_distance(x, y, seg):
    ax, ay, bx, by = seg
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = clamp01(((x - ax) * dx + (y - ay) * dy) / length2) if length2 else 0.0
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def title_layer(k):
    """{(px, py): (coverage of the gold, of the dark edge, shadow)} for
    the pixels the name touches at `k` samples per design pixel."""
    half = TITLE_STROKE * TITLE_CAP / 2
    edge, shadow_reach, shadow_off = 2.2, 7.0, (2.5, 3.5)
    reach = half + shadow_reach + 4
    layer = {}
    groups = title_strokes()
    x0 = min(g[0][0] for g in groups) - reach
    x1 = max(g[0][2] for g in groups) + reach
    y0 = min(g[0][1] for g in groups) - reach
    y1 = max(g[0][3] for g in groups) + reach
    for py in range(int(y0 * k), int(y1 * k) + 1):
        y = (py + 0.5) / k
        for px in range(int(x0 * k), int(x1 * k) + 1):
            x = (px + 0.5) / k
            d = ds = 1e9
            for (gx0, gy0, gx1, gy1), segs in groups:
                if x < gx0 - reach or x > gx1 + reach or y < gy0 - reach or y > gy1 + reach:
                    continue
                for seg in segs:
                    d = min(d, segment_distance(x, y, seg))
                    ds = min(ds, segment_distance(x - shadow_off[0], y - shadow_off[1], seg))
            gold = clamp01((half - d) * k + 0.5)
            dark = clamp01((half + edge - d) * k + 0.5)
            shade = 0.55 * clamp01(1 - (ds - half) / shadow_reach) ** 2 if ds < half + shadow_reach else 0.0
            if gold or dark or shade:
                layer[(px, py)] = (gold, dark, shade)
    return layer


def title_colour(y):
    """The gold of the letters down their height: light above, deep below,
    with a bright line a little above the middle."""
    t = clamp01((y - (TITLE_BASE - TITLE_CAP)) / TITLE_CAP)
    c = gradient([(0.0, (255, 240, 200)), (0.42, (240, 206, 130)), (0.5, (255, 236, 186)),
                  (0.58, (214, 160, 78)), (1.0, (150, 98, 36))], t)
    return c


# ---------------------------------------------------------------------------
# Pages

PAGE_SCRIPT = """
<script>
(function () {
  var MSG = 0x4001;
  function query(request, done) {
    if (window.mbQuery) window.mbQuery(MSG, request, function (customMsg, response) {
      if (done) done(response);
    });
  }
  var asked = false;
  function askResolution() {
    if (asked || !window.mbQuery) return;
    asked = true;
    query('isHighResolution', function (answer) {
      document.documentElement.classList.toggle('hd', answer === 'True');
    });
  }
  window.addEventListener('mbQueryReady', askResolution);
  window.addEventListener('load', askResolution);
  var close = document.getElementById('close');
  if (close) close.addEventListener('click', function () { query('CloseWnd'); });
  var openNotice = document.getElementById('open-notice');
  if (openNotice) openNotice.addEventListener('click', function () { query('openNotice'); });
  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || event.target.closest('a, button')) return;
    query('DragWnd');
  });
})();
</script>
"""

BASE_STYLE = """
  html, body { margin: 0; height: 100%; background: transparent; overflow: hidden;
    font-family: "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Microsoft YaHei", sans-serif;
    color: #e9dfc6; -webkit-user-select: none; user-select: none; cursor: default; }
  .panel { position: absolute; inset: 6px; border-radius: 10px; overflow: hidden;
    background: linear-gradient(180deg, rgba(18, 30, 52, 0.97), rgba(7, 12, 24, 0.97));
    border: 1px solid rgba(230, 194, 116, 0.45); box-shadow: 0 0 6px rgba(0, 0, 0, 0.6); }
  .head { height: 52px; display: flex; align-items: center; padding: 0 18px;
    background: linear-gradient(90deg, rgba(230, 194, 116, 0.20), rgba(230, 194, 116, 0.03));
    border-bottom: 1px solid rgba(230, 194, 116, 0.35); }
  .head h1 { flex: 1; margin: 0; font-size: 20px; letter-spacing: 2px; color: #f3d89a; }
  .close { width: 30px; height: 30px; border: 1px solid rgba(230, 194, 116, 0.5);
    border-radius: 15px; background: rgba(0, 0, 0, 0.25); color: #f3d89a; font-size: 18px;
    line-height: 26px; cursor: pointer; }
  .close:hover { background: rgba(230, 194, 116, 0.25); }
  .open { margin: 4px 22px; padding: 7px 22px; border: 1px solid rgba(230, 194, 116, 0.6);
    border-radius: 16px; background: rgba(230, 194, 116, 0.15); color: #f3d89a; cursor: pointer; }
  .open:hover { background: rgba(230, 194, 116, 0.3); }
  a { color: #9fd3ff; text-decoration: none; }
  a:hover { text-decoration: underline; }
  /* At scale 200 the view has twice the pixels: the same layout, doubled. */
  .hd body { zoom: 2; }
"""


def head(title):
    """The header strip with its close button (the page's script wires it)."""
    return ('<div class="head"><h1>%s</h1>'
            '<button class="close" id="close" title="关闭">×</button></div>' % title)


def page(title, style, body):
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>" + title + "</title>\n<style>" + BASE_STYLE + style + "</style>\n</head>\n"
            "<body>\n" + body + PAGE_SCRIPT + "</body>\n</html>\n")


NOTICES = [
    ("2026-12-10", "【维护】12月17日例行维护公告", "news.html#m1217"),
    ("2026-12-08", "冬季版本「极光之湖」今日开启", "news.html#winter"),
    ("2026-12-03", "新手指引与职业平衡调整说明", "news.html#balance"),
    ("2026-11-28", "关于账号安全的温馨提示", "news.html#safety"),
    ("2026-11-20", "名人堂第十二期入选名单公布", "news.html#hof"),
]


def notice_page():
    items = []
    for n, (date, title, target) in enumerate(NOTICES):
        extra = ' target="_blank"' if n == 1 else ""
        items.append('<li><a href="/site/home/%s"%s>%s</a><span class="date">%s</span></li>'
                     % (target, extra, title, date))
    body = """<div class="panel">
  """ + head("游戏公告") + """
  <div class="feature">
    <div class="sky"></div>
    <div class="words"><b>冬季版本「极光之湖」</b><span>12月8日 — 1月15日 · 冰湖守望者限时挑战开启</span></div>
  </div>
  <div class="tabs"><span class="on">最新</span><span>活动</span><span>维护</span></div>
  <ul class="list">
    %s
  </ul>
  <div class="foot">更多资讯请访问 <a href="/site/home/index.html">官方网站</a></div>
</div>
""" % "\n    ".join(items)
    style = """
  .feature { position: relative; height: 118px; margin: 16px 22px 0; border-radius: 8px;
    overflow: hidden; border: 1px solid rgba(230, 194, 116, 0.35);
    background: linear-gradient(180deg, #07101f 0%, #14305a 62%, #2b5a6e 100%); }
  .feature .sky { position: absolute; inset: 0;
    background: radial-gradient(ellipse 60% 40% at 62% 42%, rgba(110, 240, 190, 0.55), transparent 70%),
      radial-gradient(ellipse 35% 30% at 30% 30%, rgba(140, 110, 230, 0.35), transparent 70%),
      linear-gradient(165deg, transparent 62%, #0b1426 62.5%, #0b1426 70%, transparent 70.5%),
      linear-gradient(195deg, transparent 66%, #101c33 66.5%); }
  .feature .words { position: absolute; left: 22px; bottom: 16px; display: flex;
    flex-direction: column; gap: 6px; text-shadow: 0 1px 3px #000; }
  .feature b { font-size: 22px; color: #f6dd9f; letter-spacing: 1px; }
  .feature span { font-size: 13px; color: #d8e6f0; }
  .tabs { display: flex; gap: 8px; padding: 16px 22px 4px; }
  .tabs span { padding: 5px 16px; border-radius: 14px; font-size: 14px; color: #b8ad94;
    border: 1px solid rgba(230, 194, 116, 0.25); }
  .tabs span.on { color: #1a1408; background: #e6c274; border-color: #e6c274; }
  .list { list-style: none; margin: 8px 22px; padding: 0; }
  .list li { display: flex; padding: 11px 6px; border-bottom: 1px dashed rgba(230, 194, 116, 0.2);
    font-size: 15px; }
  .list li a { flex: 1; color: #eadfc4; }
  .list li a::before { content: "◆"; color: #e6c274; font-size: 10px; margin-right: 10px;
    vertical-align: 2px; }
  .list .date { color: #8d8676; font-size: 13px; }
  .foot { position: absolute; bottom: 16px; left: 0; right: 0; text-align: center;
    font-size: 13px; color: #8d8676; }
"""
    return page("游戏公告", style, body)


def code_tip_page():
    body = """<div class="panel">
  """ + head("温馨提示") + """
  <div class="text">
    <p>检测到您的系统文字编码不是 UTF-8。</p>
    <p>游戏内的中文文字可能显示为乱码。建议在系统的区域与语言设置中选用
      UTF-8 编码（例如 zh_CN.UTF-8），然后重新启动启动器。</p>
    <button class="go" id="go">我知道了，查看公告</button>
  </div>
</div>
<script>
document.getElementById('go').addEventListener('click', function () {
  location.href = '../notice/?project=qv3&hide_remind=1';
});
</script>
"""
    style = """
  .text { padding: 30px 48px; font-size: 16px; line-height: 1.9; }
  .go { margin-top: 26px; padding: 10px 34px; border: 0; border-radius: 18px; cursor: pointer;
    background: linear-gradient(180deg, #f0d38d, #c99a46); color: #1a1408; font-size: 16px; }
  .go:hover { filter: brightness(1.08); }
"""
    return page("温馨提示", style, body)


HALL = [
    ("第十二期", "霜语者·凛", "首位独自击败「冰湖守望者」的冒险者"),
    ("第十一期", "晨星", "连续三季竞技场冠军"),
    ("第十期", "远山的回声", "为新手编写了最完整的职业指南"),
    ("第九期", "铁砧老乔", "打造出服务器第一把传说武器"),
    ("第八期", "白鸦", "发现了失落神殿的隐藏通道"),
    ("第七期", "小满", "组织了历时一年的玩家互助活动"),
]


def hall_of_fame_page():
    cards = "\n    ".join(
        '<li><span class="issue">%s</span><b>%s</b><span class="deed">%s</span></li>' % row
        for row in HALL)
    body = """<div class="panel">
  """ + head("名人堂") + """
  <p class="lead">在阿杜恩的大地上留下传说的冒险者们</p>
  <button class="open top" id="open-notice">查看游戏公告</button>
  <ul class="hall">
    %s
  </ul>
</div>
""" % cards
    style = """
  .lead { margin: 14px 24px 4px; color: #b8ad94; font-size: 14px; }
  /* In the header strip, left of the close button. */
  .open.top { position: absolute; top: 10px; right: 64px; width: 132px; height: 32px;
    margin: 0; padding: 0; }
  .hall { list-style: none; margin: 8px 20px; padding: 0; display: grid;
    grid-template-columns: 1fr 1fr; gap: 10px; }
  .hall li { padding: 12px 14px; border-radius: 8px; background: rgba(230, 194, 116, 0.07);
    border: 1px solid rgba(230, 194, 116, 0.22); display: flex; flex-direction: column; gap: 4px; }
  .hall .issue { color: #8d8676; font-size: 12px; }
  .hall b { color: #f3d89a; font-size: 17px; }
  .hall .deed { font-size: 13px; color: #d6ccb4; }
"""
    return page("名人堂", style, body)


def client_page(title, text):
    """The small pages of the main window's own web view: a greeting and a
    button that opens (or closes) the notice window."""
    body = """<div class="panel"><div class="head"><h1>%s</h1></div>
  <p class="text">%s</p>
  <button class="open" id="open-notice">查看游戏公告</button></div>
""" % (title, text)
    style = """
  .text { padding: 14px 22px 4px; line-height: 1.8; }
"""
    return page(title, style, body)


def home_page(title, sections):
    parts = "".join('<h2 id="%s">%s</h2><p>%s</p>\n' % s for s in sections)
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%s</title>"
            "<style>body{max-width:760px;margin:40px auto;font-family:sans-serif;line-height:1.8;"
            "color:#222}h2{border-bottom:1px solid #ccc}</style></head><body><h1>%s</h1>\n%s"
            "</body></html>\n" % (title, title, parts))


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True, help="the folder the content server serves")
    args = parser.parse_args()
    site = os.path.join(args.out, "site")
    game = os.path.join(site, "game")
    os.makedirs(site, exist_ok=True)

    write_text(os.path.join(game, "h5/qv3/common/notice/index.html"), notice_page())
    write_text(os.path.join(game, "h5/qv3/common/client_code_tip/index.html"), code_tip_page())
    write_text(os.path.join(game, "h5/qv3/mb/hof/qv3/index"), hall_of_fame_page())
    write_text(os.path.join(game, "client/2020/v1.html"),
               client_page("公告", "欢迎回到阿杜恩。冬季版本「极光之湖」现已开启。"))
    write_text(os.path.join(game, "client/2020/hd/v1.html"),
               client_page("公告", "欢迎回到阿杜恩。冬季版本「极光之湖」现已开启（高清版）。"))
    write_text(os.path.join(site, "home/index.html"),
               home_page("Ardune3 官方网站", [("news", "最新资讯", "请查看 <a href=\"news.html\">公告列表</a>。")]))
    write_text(os.path.join(site, "home/news.html"),
               home_page("公告列表", [(t.split("#")[1], title, date) for date, title, t in NOTICES]))

    for k, name in ((1, "background.png"), (2, "background2.png")):
        write_png(os.path.join(site, name), WIDTH * k, HEIGHT * k, render(k))
    return 0


if __name__ == "__main__":
    sys.exit(main())
