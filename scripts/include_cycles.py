#!/usr/bin/env python3
"""Finds include circles between the tree's files.

A header and the sources that implement it form one unit (foo.h, foo.cc,
foo_posix.cc, foo_linux.cc): a circle through a header's implementation is a
circle all the same, even when the headers alone form none. Prints every
circle found (one per strongly connected group of units) and exits 1 when
there is one, 0 otherwise.

  scripts/include_cycles.py            # the whole tree
  scripts/include_cycles.py --files    # file by file, without joining units
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SUFFIXES = ('_posix', '_linux', '_win', '_mac')


def unit_of(path, join_units):
    if not join_units:
        return path
    stem = os.path.splitext(path)[0]
    for suffix in SUFFIXES:
        if stem.endswith(suffix):
            return stem[: -len(suffix)]
    return stem


def graph(join_units):
    files = subprocess.check_output(['git', 'ls-files', '*.h', '*.cc', '*.c'], cwd=ROOT,
                                    text=True).split()
    known = set(files)
    edges = {}
    for path in files:
        with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as f:
            text = f.read()
        here = unit_of(path, join_units)
        edges.setdefault(here, set())
        for target in INCLUDE.findall(text):
            if target not in known:
                # Quoted includes relative to the including file.
                local = os.path.normpath(os.path.join(os.path.dirname(path), target))
                if local not in known:
                    continue
                target = local
            there = unit_of(target, join_units)
            if there != here:
                edges[here].add(there)
    return edges


def strongly_connected(edges):
    # Tarjan's algorithm, iterative so deep include chains do not hit the
    # recursion limit.
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return groups


def one_circle(edges, group):
    # A shortest path from the group's first member back to itself.
    members = set(group)
    start = group[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for child in sorted(edges[node]):
            if child not in members:
                continue
            if child == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if child not in previous:
                previous[child] = node
                queue.append(child)
    return group


def main():
    join_units = '--files' not in sys.argv[1:]
    edges = graph(join_units)
    groups = strongly_connected(edges)
    for group in groups:
        print('include circle: ' + ' -> '.join(one_circle(edges, group)))
    print('%d units, %d include circles' % (len(edges), len(groups)))
    return 1 if groups else 0


if __name__ == '__main__':
    sys.exit(main())
