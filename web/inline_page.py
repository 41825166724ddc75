#!/usr/bin/env python3
"""Writes the site's page with its style sheet and its script inside it.

    inline_page.py PAGE STYLE SCRIPT OUT

PAGE names them as <link rel="stylesheet" href="style.css"> and
<script type="module" async src="pondlet.mjs"></script>; OUT has the minified STYLE
and SCRIPT in their place, so that a phone fetches neither on a connection of its
own, and the page's Content-Security-Policy allows exactly those two by their
SHA-256 digests: script-src gains the script's, and style-src (otherwise 'self' by
default-src) becomes the style's alone. PAGE's comments are for its readers, and
stay out of OUT.
"""

import base64
import hashlib
import os
import re
import sys

STYLE_TAG = '<link rel="stylesheet" href="style.css">'
SCRIPT_TAG = '<script type="module" async src="pondlet.mjs"></script>'
POLICY = re.compile(r'(<meta http-equiv="Content-Security-Policy" content=")([^"]*)(">)')


def fail(message):
    print(f'inline_page.py: {message}', file=sys.stderr)
    sys.exit(1)


def read(path):
    try:
        with open(path, encoding='utf-8') as file:
            return file.read()
    except (OSError, UnicodeDecodeError) as error:
        fail(f'{path}: {error}')


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode('utf-8')).digest()).decode('ascii') + "'"


def once(page, path, tag):
    if page.count(tag) != 1:
        fail(f'{path}: {tag} is not there exactly once')


def main(argv):
    if len(argv) != 5:
        fail('give PAGE STYLE SCRIPT OUT')
    page_path, style_path, script_path, out = argv[1:]
    page, style, script = read(page_path), read(style_path).strip(), read(script_path).strip()
    # The text must not end its own element early.
    if re.search(r'</style', style, re.IGNORECASE):
        fail(f'{style_path}: holds "</style", which would end the page\'s <style> early')
    if re.search(r'</script|<!--', script, re.IGNORECASE):
        fail(f'{script_path}: holds "</script" or "<!--", which the page\'s <script> cannot hold')
    page = re.sub(r'<!--.*?-->\n?', '', page, flags=re.DOTALL)
    once(page, page_path, STYLE_TAG)
    once(page, page_path, SCRIPT_TAG)
    policies = POLICY.findall(page)
    if len(policies) != 1:
        fail(f'{page_path}: has no single Content-Security-Policy <meta>')
    directives = [directive.strip() for directive in policies[0][1].split(';')]
    if not any(directive.startswith('script-src ') for directive in directives):
        fail(f'{page_path}: its policy has no script-src')
    if any(directive.startswith('style-src') for directive in directives):
        fail(f'{page_path}: its policy names style-src already')
    placed = []
    for directive in directives:
        if directive.startswith('script-src '):
            placed += [f'{directive} {digest(script)}', f'style-src {digest(style)}']
        else:
            placed.append(directive)
    page = POLICY.sub(lambda match: match.group(1) + '; '.join(placed) + match.group(3), page)
    page = page.replace(STYLE_TAG, f'<style>{style}</style>')
    page = page.replace(SCRIPT_TAG, f'<script type="module" async>{script}</script>')
    try:
        with open(out + '.new', 'w', encoding='utf-8') as file:
            file.write(page)
        os.replace(out + '.new', out)
    except OSError as error:
        fail(f'{out}: {error}')


if __name__ == '__main__':
    main(sys.argv)
