#!/usr/bin/env python3
"""The layering check against a small tree of its own: what it must report, what it must let
pass, and its exit status."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "tools", "layers", "check_layers.py")
FIXTURE = os.path.join(HERE, "fixture", "src")


def run(*args):
    done = subprocess.run([sys.executable, CHECK, *args], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


def main():
    failures = []

    def expect(what, actual, wanted):
        if actual != wanted:
            failures.append(f"{what}: got {actual!r}, wanted {wanted!r}")

    # Upward includes are reported with file and line, in path order; includes downward, on
    # the own floor, of system headers and of folders outside the floors are not; an include
    # written with spaces around "#" counts too.
    status, lines = run(FIXTURE)
    expect("status with upward includes", status, 1)
    expect("reported lines", lines, [
        "store/Settings.cpp:3: store includes app/AppContext.h, which is above it",
        "store/Settings.h:2: store includes tasks/BidTask.h, which is above it",
        "util/Text.h:2: util includes ui/FormMain.h, which is above it",
    ])

    # A tree whose includes all go downward passes.
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "app"))
        os.makedirs(os.path.join(root, "util"))
        with open(os.path.join(root, "app", "A.cpp"), "w") as f:
            f.write('#include "app/A.h"\n#include "util/Text.h"\n')
        with open(os.path.join(root, "util", "Text.h"), "w") as f:
            f.write('#pragma once\n#include "util/Other.h"\n')
        status, lines = run(root)
        expect("status of a clean tree", status, 0)

    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
