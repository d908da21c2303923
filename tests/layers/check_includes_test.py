#!/usr/bin/env python3
"""The layer check, run on small trees of its own: each include below is put
in one file of an otherwise clean tree, and the check must find exactly the
ones that break the order, in every form an include can take.

Usage: check_includes_test.py
"""
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_includes  # noqa: E402

# (file, include line, breaks the order)
CASES = [
    ("flows/a.cpp", '#include "app/x.h"', True),
    ("flows/a.cpp", "#include <app/x.h>", True),
    ("flows/a.cpp", "#  include   <dialogs/x.h>", True),
    ("flows/a.cpp", '#include "../app/x.h"', True),
    ("flows/deep/a.cpp", '#include "../../app/x.h"', True),
    ("platform/a.h", '#include "./../base/x.h"', True),
    ("base/a.cpp", '#include "platform/../app/x.h"', True),
    ("site/a.cpp", '#include "..\\services\\x.h"', True),
    ("flows/a.cpp", '#include "services/x.h"', False),
    ("flows/a.cpp", "#include <services/x.h>", False),
    ("flows/a.cpp", '#include "../base/x.h"', False),
    ("flows/a.cpp", '#include "./x.h"', False),
    ("flows/a.cpp", '#include "x.h"', False),
    ("flows/a.cpp", "#include <nlohmann/json.hpp>", False),
    ("flows/a.cpp", "#include <vector>", False),
    ("app/a.cpp", "#include <app/x.h>", False),
    ("app/a.cpp", "#include <QtWidgets/QWidget>", False),
    ("flows/a.cpp", '// #include "app/x.h"', False),
]


def tree(root, file, line):
    for folder in check_includes.ALLOWED:
        (root / folder).mkdir(parents=True, exist_ok=True)
    path = root / file
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(line + "\n", encoding="utf-8")


def main():
    failures = []
    for file, line, breaks in CASES:
        with tempfile.TemporaryDirectory(prefix="qxlayers_") as tmp:
            root = pathlib.Path(tmp).resolve()
            tree(root, file, line)
            found = check_includes.violations(root)
            if bool(found) != breaks:
                failures.append(f"{file}: {line}: expected {'a' if breaks else 'no'} "
                                f"violation, found {found}")

    # The whole command: a tree with an upward include and a README that
    # agrees with the table exits 1 and names the line.
    with tempfile.TemporaryDirectory(prefix="qxlayers_") as tmp:
        root = pathlib.Path(tmp).resolve()
        tree(root, "services/a.cpp", "#include <flows/x.h>")
        rows = ["| folder | what | may include |", "|---|---|---|"]
        for folder, allowed in check_includes.ALLOWED.items():
            names = " ".join(f"`{a}/`" for a in sorted(allowed - {folder}))
            rows.append(f"| `{folder}/` | code | {names or '—'} |")
        (root / "README.md").write_text("\n".join(rows) + "\n", encoding="utf-8")
        run = subprocess.run([sys.executable, str(HERE / "check_includes.py"), str(root)],
                             capture_output=True, text=True)
        if run.returncode != 1 or "services/a.cpp:1: services/ may not include flows/" \
                not in run.stdout:
            failures.append(f"the command: exit {run.returncode}, said {run.stdout!r}")

    for f in failures:
        print("FAILED:", f)
    print(f"include check self-test: {len(CASES) + 1 - len(failures)} passed, "
          f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
