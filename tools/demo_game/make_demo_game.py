#!/usr/bin/env python3
"""Makes a demo game directory for the launcher, the worker and qvpublish.

    make_demo_game.py --out DIR [--version 2.0.1208] [--seed 1]
                      [--files 300] [--size-mb 64] [--update-url URL]
                      [--release N]

The directory holds:
  update.ini   section "Setting": "Version" and "UpdateURL"
  launch.exe   a shell script that reports which version started (to its
               standard output and to launch_report.txt beside it)
  bin/ data/ sound/ ui/ scripts/ config/ ...  --files files whose sizes are
               spread like a game's: a few large archives holding most of the
               bytes, some medium ones, many small ones (about --size-mb MiB
               in all). No file is empty.

--release N makes the game as its N-th update after the first release
would be (same seed): each update rewrites bytes inside the largest pack,
grows a texture, edits a script and adds release notes, and every update
builds on the one before. Publishing release 0, 1 and 2 gives a full
package and two update files of realistic shape.

The same arguments always give the same bytes (the seed drives everything),
so a tree can be rebuilt instead of stored.
"""
import argparse
import os
import random
import stat
import sys

LAUNCH_EXE = """#!/bin/sh
# Ardune3 starter (demo): reports which version started.
dir=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^[[:space:]]*[Vv][Ee][Rr][Ss][Ii][Oo][Nn][[:space:]]*=[[:space:]]*//p' \\
  "$dir/update.ini" 2>/dev/null | head -n 1 | tr -d '\\r')
[ -n "$version" ] || version="{built}"
echo "Ardune3 $version started"
echo "Ardune3 $version started" >> "$dir/launch_report.txt"
"""

# (folder, name pattern, extension, kind) kinds: big, medium, small, text
FOLDERS = [
    ("data/packs", "pack", ".pak", "big"),
    ("data/maps", "map", ".map", "medium"),
    ("data/textures", "tex", ".dds", "medium"),
    ("data/models", "mdl", ".mdl", "small"),
    ("sound/music", "bgm", ".ogg", "medium"),
    ("sound/effects", "sfx", ".wav", "small"),
    ("ui/icons", "icon", ".png", "small"),
    ("ui/layout", "panel", ".xml", "text"),
    ("scripts", "quest", ".lua", "text"),
    ("config", "table", ".csv", "text"),
    ("bin", "module", ".dll", "medium"),
]

WORDS = ("ardune sunfold kaldor whelk quest sword shield potion dragon river "
         "castle gate merchant guild level skill mana stone forest night").split()


def plan_files(rng, count, total_bytes):
    """Names and sizes: ~2% big (60% of the bytes), ~18% medium (30%),
    the rest small or text (10%)."""
    big = max(1, count * 2 // 100)
    medium = max(1, count * 18 // 100)
    small = max(1, count - big - medium)
    budget = {"big": total_bytes * 60 // 100, "medium": total_bytes * 30 // 100,
              "small": total_bytes - total_bytes * 90 // 100}
    counts = {"big": big, "medium": medium, "small": small}
    sizes = {}
    for kind in counts:
        weights = [rng.uniform(0.3, 1.7) for _ in range(counts[kind])]
        scale = budget[kind] / sum(weights)
        sizes[kind] = [max(16, int(w * scale)) for w in weights]
    folders = {"big": [f for f in FOLDERS if f[3] == "big"],
               "medium": [f for f in FOLDERS if f[3] == "medium"],
               "small": [f for f in FOLDERS if f[3] in ("small", "text")]}
    files = []
    for kind, kind_sizes in sizes.items():
        for i, size in enumerate(kind_sizes):
            folder, stem, ext, content = rng.choice(folders[kind])
            files.append((f"{folder}/{stem}_{i:04d}{ext}", size, content))
    return files


def text_bytes(rng, size):
    out = []
    length = 0
    while length < size:
        line = ",".join(rng.choice(WORDS) + str(rng.randrange(1000)) for _ in range(8)) + "\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def apply_release(out, seed, release):
    """Changes the freshly generated game in `out` into update `release`."""
    def files_with(ext):
        found = []
        for folder, _, names in os.walk(out):
            found += [os.path.join(folder, n) for n in names if n.endswith(ext)]
        return sorted(found)

    for r in range(1, release + 1):
        rng = random.Random(seed * 7919 + r)
        packs = files_with(".pak")
        pack = max(packs, key=os.path.getsize)
        size = os.path.getsize(pack)
        with open(pack, "r+b") as f:
            f.seek(rng.randrange(max(1, size - 4096)))
            f.write(f"balance change {r}".encode() + rng.randbytes(2000))
        with open(rng.choice(files_with(".dds")), "ab") as f:
            f.write(rng.randbytes(50000))
        script = rng.choice(files_with(".lua"))
        with open(script, "rb") as f:
            text = f.read()
        with open(script, "wb") as f:
            f.write(f"-- release {r}\n".encode() + text)
        os.makedirs(os.path.join(out, "docs"), exist_ok=True)
        with open(os.path.join(out, "docs", f"notes_{r}.txt"), "w") as f:
            f.write(f"What is new in update {r}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", default="2.0.1208")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--size-mb", type=float, default=64)
    parser.add_argument("--update-url", default="https://127.0.0.1:18443/patchlist/ardune3.txt")
    parser.add_argument("--release", type=int, default=0)
    args = parser.parse_args()
    if args.files < 3 or args.size_mb <= 0:
        parser.error("--files must be at least 3 and --size-mb positive")
    if args.release < 0:
        parser.error("--release must not be negative")

    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    files = plan_files(rng, args.files - 2, int(args.size_mb * 1024 * 1024))
    total = 0
    for index, (name, size, content) in enumerate(files):
        path = os.path.join(args.out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # One generator per file, so a file's bytes do not depend on the
        # files written before it.
        file_rng = random.Random(args.seed * 1000003 + index)
        with open(path, "wb") as out:
            if content == "text":
                out.write(text_bytes(file_rng, size))
            else:
                left = size
                while left:
                    step = min(left, 1 << 20)
                    out.write(file_rng.randbytes(step))
                    left -= step
        total += size
    apply_release(args.out, args.seed, args.release)

    with open(os.path.join(args.out, "update.ini"), "w", newline="\r\n") as ini:
        ini.write(f"[Setting]\nVersion={args.version}\nUpdateURL={args.update_url}\n")
    launch = os.path.join(args.out, "launch.exe")
    with open(launch, "w") as script:
        script.write(LAUNCH_EXE.replace("{built}", args.version))
    os.chmod(launch, os.stat(launch).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    print(f"demo game {args.version}: {len(files) + 2} files, {total / 1048576:.1f} MiB in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
