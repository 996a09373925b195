#!/usr/bin/env python3
"""Fails when a source file under src/ includes a header of a folder above its own.

The order of the folders is tools/layers.txt. Every offending include is named with its file and
line; an include of a folder that the order does not know is an offence too, so a new folder must be
placed before it can be used.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def load_order(path):
    order = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            order.extend(line.split())
    return {folder: rank for rank, folder in enumerate(order)}


def folder_of(rel, ranks):
    """The longest known folder that the path (relative to src/) lies in, or None."""
    best = None
    for folder in ranks:
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    ranks = load_order(os.path.join(root, "tools", "layers.txt"))
    problems = []
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".hpp", ".cc")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            own = folder_of(os.path.dirname(rel), ranks)
            if own is None:
                if os.path.dirname(rel):
                    problems.append(f"src/{rel}: folder '{os.path.dirname(rel)}' is not in tools/layers.txt")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue  # a header beside the file
                    target = folder_of(os.path.dirname(m.group(1)), ranks)
                    if target is None:
                        if os.path.exists(os.path.join(src, m.group(1))):
                            problems.append(f"src/{rel}:{number}: includes {m.group(1)}, whose folder is not in tools/layers.txt")
                        continue  # a system or third-party header
                    if ranks[target] < ranks[own]:
                        problems.append(f"src/{rel}:{number}: {own} includes {m.group(1)} from {target}, a floor above it")
    for p in problems:
        print(p)
    if problems:
        print(f"layering: {len(problems)} include(s) against tools/layers.txt")
        return 1
    print("layering: every include goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
