#!/usr/bin/env python3
"""Every repository path written in backticks in README.md and docs/ exists.

A word in an inline code span is taken for a path when its first part names a file or folder at
the top of the repository (`src/host/core/`, `run`, `tests/e2e/run.sh`); a word with a
placeholder in it (`os_<system>.cpp`, or a missing `NAME.dict`) stands for a pattern and is left
alone, a glob (`docs/bench/*.tsv`) must match something. Prints each path that is missing, with where it is
written; fails when there is one.

    python3 tests/docs/backtick_paths.py [ROOT]
"""
import glob
import os
import re
import subprocess
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../..'))
tracked = subprocess.run(['git', '-C', root, 'ls-files'], capture_output=True, text=True,
                         check=True).stdout.split('\n')
top = {path.split('/')[0] for path in tracked if path}
documents = [path for path in tracked
             if path == 'README.md' or (path.startswith('docs/') and path.endswith('.md'))]

code_span = re.compile(r'(`+)(.+?)\1')
placeholder = re.compile(r'<[^>]*>|\.\.\.|…')
# A part in capitals (`NAME.dict`, `SUITE`) names what the reader puts in, unless it is there.
capitals = re.compile(r'(^|/)[A-Z][A-Z_]+(\.\w+)?(/|$)')


def paths_in(span):
    for word in span.split():
        word = word.strip('"\'(),;')
        word = re.sub(r'^\./', '', word)
        word = re.sub(r'#.*$', '', word)
        word = re.sub(r':\d+(-\d+)?$', '', word)
        if not word or word.startswith('-') or '=' in word or '$' in word:
            continue
        first = word.split('/')[0]
        if first not in top or placeholder.search(word):
            continue
        yield word


missing = []
for document in documents:
    fenced = False
    with open(os.path.join(root, document), encoding='utf-8') as lines:
        for number, line in enumerate(lines, 1):
            if line.lstrip().startswith('```'):
                fenced = not fenced
                continue
            if fenced:
                continue
            for _, span in code_span.findall(line):
                for path in paths_in(span):
                    full = os.path.join(root, path)
                    found = glob.glob(full) if any(c in path for c in '*?[') else os.path.exists(full)
                    if not found and not capitals.search(path):
                        missing.append(f'{document}:{number}: `{path}` does not exist')

print('\n'.join(missing) if missing else f'every path in backticks exists ({len(documents)} documents)')
sys.exit(1 if missing else 0)
