#!/usr/bin/env python3
"""Checks every #include "..." of the tree against the include rules of
README.md (the table under "### Include rules"): a file may include headers
of its own row's folder and of the folders its row names. Prints each
include that breaks them and exits 1; exits 0 when there is none.

    include_rules.py [ROOT]   (ROOT: the source tree, by default this file's ../..)
"""
import os
import re
import sys

SOURCE_SUFFIXES = ('.cpp', '.h')
SKIPPED_FOLDERS = {'build', '.git', 'run', 'node_modules'}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
CODE = re.compile(r'`([^`]+)`')


def read_rules(readme):
    """{row path: set of row paths it may include}, from the README table."""
    rules = {}
    in_section = False
    for line in open(readme, encoding='utf-8'):
        if line.startswith('#'):
            in_section = line.strip() == '### Include rules'
            continue
        if not in_section or not line.startswith('| `'):
            continue
        cells = line.strip().strip('|').split('|')
        row = CODE.findall(cells[0])[0]
        rules[row] = set(CODE.findall(cells[1])) if len(cells) > 1 else set()
    if not rules:
        sys.exit('%s: no "### Include rules" table' % readme)
    return rules


def row_of(path, rules):
    """The row a path of the tree belongs to: the longest row path starting it."""
    best = None
    for row in rules:
        if path == row or (row.endswith('/') and path.startswith(row)):
            if best is None or len(row) > len(best):
                best = row
    return best


def folder_row(path, rules):
    """The folder row of a path (a file's own row may be a file row)."""
    row = row_of(path, rules)
    while row is not None and not row.endswith('/'):
        row = row_of(os.path.dirname(row) + '/', rules)
    return row


def sources(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not (folder == root and d in SKIPPED_FOLDERS))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root)


def breaches(root, rules):
    for path in sources(root):
        own = row_of(path, rules)
        for number, line in enumerate(open(os.path.join(root, path), encoding='utf-8', errors='replace'), 1):
            m = INCLUDE.match(line)
            if not m or '/' not in m.group(1):
                continue  # a header found through the compiler's -I folders
            included = m.group(1)
            target = row_of(included, rules)
            if own is None:
                yield '%s:%d: %s is in no row of the include rules' % (path, number, path)
            elif target is None:
                yield '%s:%d: "%s" is in no row of the include rules' % (path, number, included)
            elif target != folder_row(path, rules) and target not in rules[own]:
                yield '%s:%d: %s may not include "%s" (%s)' % (path, number, own, included, target)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    root = os.path.abspath(root)
    found = list(breaches(root, read_rules(os.path.join(root, 'README.md'))))
    for b in found:
        print(b)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
