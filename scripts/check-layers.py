#!/usr/bin/env python3
"""Fails when a layer of the component includes a header of a layer above it.

Usage: check-layers.py [--no-exceptions] SOURCE_FOLDER LAYER...

SOURCE_FOLDER holds one folder per layer (Vindrasollek/); the layers are named from the lowest to
the highest, as the build stacks them. Every `#include "layer/..."` in a file of a lower layer that
names a higher one is printed as `file:line: includes header (layer -> higher layer)` and makes the
exit status 1. An exception below that no longer matches an include fails too, so the list only
shrinks. Exit status 2: a command line or folder it cannot use.
"""
import re
import sys
from pathlib import Path

# Upward includes still to be taken out, as (including file, included header), relative to the
# source folder. Each one is a known debt: when it is paid, its line goes.
EXCEPTIONS: set = set()  # none left

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([A-Za-z0-9_]+)/([^">]+)[">]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inl"}


def upward_includes(root, layers):
    """Yields (file, line number, header, layer, included layer) for each upward include."""
    rank = {layer: index for index, layer in enumerate(layers)}
    for layer in layers:
        folder = root / layer
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if match is None:
                    continue
                included_layer = match.group(1)
                if rank.get(included_layer, -1) > rank[layer]:
                    header = f"{included_layer}/{match.group(2)}"
                    yield path.relative_to(root).as_posix(), number, header, layer, included_layer


def main(arguments):
    exceptions = EXCEPTIONS
    if arguments[:1] == ["--no-exceptions"]:
        exceptions, arguments = set(), arguments[1:]
    if len(arguments) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, layers = Path(arguments[0]), arguments[1:]
    if not root.is_dir():
        print(f"check-layers: {root} is not a folder", file=sys.stderr)
        return 2

    failed = False
    excused = set()
    for file, number, header, layer, included_layer in upward_includes(root, layers):
        if (file, header) in exceptions:
            excused.add((file, header))
            continue
        print(f"{file}:{number}: includes {header} ({layer} -> {included_layer}, a layer above)")
        failed = True
    for file, header in sorted(exceptions - excused):
        print(f"{file}: no longer includes {header}: take it out of the exceptions")
        failed = True
    if not failed:
        unless = f", but for {len(excused)} listed exceptions" if excused else ""
        print(f"check-layers: every include runs down ({' < '.join(layers)}){unless}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
