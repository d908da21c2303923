#!/usr/bin/env python3
"""Holds every source folder to the layer order: a folder includes only itself
and the folders its row allows. The table below is the one place the order is
written; the README's layout table must say the same, and this check compares
them.

Usage: check_includes.py SOURCE_ROOT
Exit 0 when every include of one of our folders keeps the order, 1 otherwise.
Both forms count ("folder/x.h" and <folder/x.h>), and so does a path that
climbs out of the including file's folder ("../folder/x.h").
"""
import os.path
import pathlib
import re
import sys

# Lowest first. Each folder may include itself and everything listed for it.
CORE = ["platform", "base", "config", "site", "services", "flows"]
ALLOWED = {folder: set(CORE[: i + 1]) for i, folder in enumerate(CORE)}
ALLOWED["dialogs"] = set(CORE) | {"dialogs"}
ALLOWED["app"] = set(CORE) | {"dialogs", "app"}
ALLOWED["cli"] = set(CORE) | {"cli"}

# Any folder of ours that an include line may name; an include of something
# else (a system or third-party header) is not the check's business.
OURS = set(ALLOWED)
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def included_folder(root, path, target):
    """The top folder below root that an include of `target` from the file at
    `path` names, or None when it names none (a header beside the file, a
    system or third-party one, a path out of the tree)."""
    target = target.strip().replace("\\", "/")
    if target.startswith(("./", "../")):
        resolved = os.path.normpath(os.path.join(str(path.parent), target))
        rel = os.path.relpath(resolved, str(root))
    else:
        rel = os.path.normpath(target)
    parts = pathlib.PurePosixPath(rel.replace(os.sep, "/")).parts
    if len(parts) < 2 or parts[0] in ("..", "/"):
        return None
    return parts[0]


def violations(root):
    found = []
    for folder, allowed in sorted(ALLOWED.items()):
        base = root / folder
        if not base.is_dir():
            found.append(f"{folder}/: the folder is missing")
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                named = included_folder(root, path, m.group(1) or m.group(2))
                if named in OURS and named not in allowed:
                    rel = path.relative_to(root)
                    found.append(f"{rel}:{number}: {folder}/ may not include {named}/")
    return found


def readme_mismatches(root):
    """The README's layout table names, for each folder of ours, what it may
    include ("may include" column: folder names in backticks)."""
    readme = root / "README.md"
    rows = {}
    for line in readme.read_text(encoding="utf-8").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not line.lstrip().startswith("|"):
            continue
        names = re.findall(r"`([a-z_]+)/`", cells[0])
        if len(names) != 1 or names[0] not in ALLOWED:
            continue
        rows[names[0]] = set(re.findall(r"`([a-z_]+)/`", cells[2]))
    out = []
    for folder, allowed in sorted(ALLOWED.items()):
        if folder not in rows:
            out.append(f"README.md: the layout table has no row for `{folder}/`")
            continue
        expected = allowed - {folder}
        if rows[folder] != expected:
            out.append(
                f"README.md: `{folder}/` may include {sorted(expected)}, "
                f"the table says {sorted(rows[folder])}")
    return out


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = violations(root) + readme_mismatches(root)
    for p in problems:
        print(p)
    print(f"include check: {len(problems)} problem(s) in {len(ALLOWED)} folders")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
