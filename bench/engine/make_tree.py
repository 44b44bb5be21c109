#!/usr/bin/env python3
"""Writes the engine benchmark's content tree and the inputs of every tool.

    make_tree.py --dir DIR --url BASE_URL [--total-mib 1100] [--files 2000] [--equal-sizes]

DIR/content/         the served tree: mixed sizes, many small files, some
                     large ones, in nested folders (deterministic)
DIR/command.json     the engine's "download" command (rootpath DIR/engine_out)
DIR/curl.conf        curl -K config: one url/output pair per file (DIR/curl_out)
DIR/md5.list         "md5  path" lines for md5sum -c, relative to an output dir
DIR/md5_a.list, DIR/md5_b.list   the same split in two halves of equal bytes
DIR/aria2.input      aria2c -i input with checksum=md5= per file (DIR/aria2_out)
"""
import argparse
import hashlib
import json
import os
import random


def sizes(total, count, rng):
    # Roughly what a game ships: most files small, a few very large.
    result = []
    for i in range(count):
        r = rng.random()
        if r < 0.55:
            result.append(rng.randint(200, 64 * 1024))
        elif r < 0.85:
            result.append(rng.randint(64 * 1024, 1024 * 1024))
        elif r < 0.98:
            result.append(rng.randint(1024 * 1024, 8 * 1024 * 1024))
        else:
            result.append(rng.randint(16 * 1024 * 1024, 64 * 1024 * 1024))
    # Scale the files of 1 MiB and more so the tree holds the total.
    big = [i for i, s in enumerate(result) if s >= 1024 * 1024]
    small = sum(s for i, s in enumerate(result) if s < 1024 * 1024)
    factor = max(total - small, 0) / float(sum(result[i] for i in big))
    for i in big:
        result[i] = max(1024 * 1024, int(result[i] * factor))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--url", required=True)
    parser.add_argument("--total-mib", type=int, default=1100)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--equal-sizes", action="store_true",
                        help="every file the same size (total / files)")
    args = parser.parse_args()
    rng = random.Random(20240601)
    content = os.path.join(args.dir, "content")
    os.makedirs(content, exist_ok=True)
    entries, lines = [], []
    block = os.urandom(1 << 20)
    if args.equal_sizes:
        file_sizes = [(args.total_mib << 20) // args.files] * args.files
    else:
        file_sizes = sizes(args.total_mib << 20, args.files, rng)
    for index, size in enumerate(file_sizes):
        name = "data%02d/sub%d/file%04d.pak" % (index % 23, index % 3, index)
        path = os.path.join(content, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        md5 = hashlib.md5()
        # Distinct content per file without paying for urandom of 1 GiB.
        salt = index.to_bytes(4, "little")
        with open(path, "wb") as f:
            left = size
            offset = rng.randrange(1 << 20)
            while left:
                chunk = (salt + block[offset:] + block[:offset])[:min(left, 1 << 20)]
                f.write(chunk)
                md5.update(chunk)
                left -= len(chunk)
                offset = (offset + 7919) % (1 << 20)
        digest = md5.hexdigest()
        entries.append({"targeturl": name, "filepath": name, "size": size, "hash": digest})
        lines.append((digest, name, size))

    command = {"methodId": "download", "projectid": "qv2", "downloadid": "1", "logopen": "false",
               "threadnum": "4", "type": "patch", "rootpath": os.path.join(args.dir, "engine_out"),
               "rooturl": args.url, "chf": "md5", "retry_fast": "true", "pcdn": 1,
               "downfile": entries}
    with open(os.path.join(args.dir, "command.json"), "w") as f:
        json.dump(command, f)
    with open(os.path.join(args.dir, "curl.conf"), "w") as f:
        for digest, name, size in lines:
            f.write('url = "%s/%s"\noutput = "%s"\n'
                    % (args.url, name, os.path.join(args.dir, "curl_out", name)))
    with open(os.path.join(args.dir, "md5.list"), "w") as f:
        for digest, name, size in lines:
            f.write("%s  %s\n" % (digest, name))
    # Two halves of equal bytes for two parallel md5sum processes.
    halves, totals = ([], []), [0, 0]
    for digest, name, size in sorted(lines, key=lambda l: -l[2]):
        side = 0 if totals[0] <= totals[1] else 1
        halves[side].append("%s  %s\n" % (digest, name))
        totals[side] += size
    for side, suffix in ((0, "a"), (1, "b")):
        with open(os.path.join(args.dir, "md5_%s.list" % suffix), "w") as f:
            f.writelines(halves[side])
    with open(os.path.join(args.dir, "aria2.input"), "w") as f:
        for digest, name, size in lines:
            f.write("%s/%s\n  out=%s\n  checksum=md5=%s\n" % (args.url, name, name, digest))
    print("tree: %d files, %.1f MiB" % (len(lines), sum(l[2] for l in lines) / 1048576.0))


if __name__ == "__main__":
    main()
