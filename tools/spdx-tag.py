#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Adds the project's SPDX tags to the given text files that lack them.

    tools/spdx-tag.py FILE...

The comment style follows the file's type; a shebang or an XML declaration
stays on the first line. Binary files get their tags from .reuse/dep5.
"""
import pathlib
import sys

# REUSE-IgnoreStart
COPYRIGHT = "SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors"
LICENSE = "SPDX-License-Identifier: GPL-3.0-or-later"
# REUSE-IgnoreEnd


def style(path: pathlib.Path):
    name, suffix = path.name, path.suffix
    if suffix in (".cpp", ".h", ".rc"):
        return "// ", ""
    if suffix in (".ui", ".qrc", ".xml", ".in", ".md"):
        return "<!-- ", " -->"
    if suffix == ".1":
        return '.\\" ', ""
    if suffix in (".sh", ".py", ".txt", ".desktop", ".supp") or name in (
            "CMakeLists.txt", ".clang-format", ".clang-tidy", ".gitignore", "run"):
        return "# ", ""
    return None


def tag(path: pathlib.Path) -> bool:
    text = path.read_text(encoding="utf-8")
    if "SPDX-License-Identifier" in text[:600]:
        return False
    comment = style(path)
    if comment is None:
        print(f"spdx-tag: no comment style for {path}", file=sys.stderr)
        return False
    start, end = comment
    header = f"{start}{COPYRIGHT}{end}\n{start}{LICENSE}{end}\n"
    lines = text.splitlines(keepends=True)
    keep = 1 if lines and (lines[0].startswith("#!") or lines[0].startswith("<?xml")) else 0
    rest = lines[keep:]
    if rest and rest[0].strip():
        header += "\n"  # a blank line between the tags and what follows
    path.write_text("".join(lines[:keep]) + header + "".join(rest), encoding="utf-8")
    return True


if __name__ == "__main__":
    for arg in sys.argv[1:]:
        if tag(pathlib.Path(arg)):
            print(f"tagged {arg}")
