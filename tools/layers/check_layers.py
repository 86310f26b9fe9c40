#!/usr/bin/env python3
"""Checks that every include in src/ goes downward through the floors of the source tree.

Each folder of src/ is a floor; a file may include files of its own floor and of the floors
below it, never of one above. The order (README.md "Map of the source", roof first):

    program, ui, notify, io, app, tour, sites, web, tasks, system, report, store, ports, util

Usage: check_layers.py [SOURCE_ROOT]   (default: the src/ folder beside tools/)

Prints every include that runs upward as "file:line: floor includes higher/..." and exits with
status 1 when there is one; 0 otherwise. There are no exceptions.
"""
import os
import re
import sys

# Roof first.
FLOORS = ["program", "ui", "notify", "io", "app", "tour", "sites", "web", "tasks", "system",
          "report", "store", "ports", "util"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/([^"]+)"')


def floor_of(relative_path):
    first = relative_path.split("/", 1)[0]
    return first if first in FLOORS else None


def upward_includes(source_root):
    """Yields (file, line number, included path) for every include above the file's floor."""
    rank = {name: i for i, name in enumerate(reversed(FLOORS))}  # util 0 ... program 13
    for folder, dirs, files in os.walk(source_root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".hpp", ".cc")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, source_root).replace(os.sep, "/")
            own = floor_of(relative)
            if own is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) not in rank:
                        continue
                    if rank[m.group(1)] > rank[own]:
                        yield relative, number, m.group(1) + "/" + m.group(2)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    args = argv[1:]
    source_root = args[0] if args else os.path.join(here, "..", "..", "src")
    if not os.path.isdir(source_root):
        print(f"no source folder at {source_root}", file=sys.stderr)
        return 2
    failures = []
    for relative, number, included in upward_includes(source_root):
        failures.append(f"{relative}:{number}: {floor_of(relative)} includes {included}, "
                        f"which is above it")
    for line in failures:
        print(line)
    if failures:
        return 1
    print(f"layers: every include in {os.path.normpath(source_root)} goes downward")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
