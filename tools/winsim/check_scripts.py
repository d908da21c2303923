#!/usr/bin/env python3
"""Parses every stand-in script without running or byte-compiling it."""
import ast
import sys

bad = 0
for path in sys.argv[1:]:
    try:
        with open(path, encoding="utf-8") as f:
            ast.parse(f.read(), path)
    except (SyntaxError, UnicodeDecodeError) as e:
        print("%s: %s" % (path, e), file=sys.stderr)
        bad += 1
sys.exit(1 if bad else 0)
