#!/usr/bin/env python3
"""web/inline_page.py: the style and the script written into the page, each allowed by
its digest in the page's policy; a page or a text it cannot place is refused, and
nothing is written."""
import base64
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else None

POLICY = ('<meta http-equiv="Content-Security-Policy" content="default-src \'self\'; '
          'script-src \'self\' \'wasm-unsafe-eval\'; img-src \'self\' data:">')
STYLE_TAG = '<link rel="stylesheet" href="style.css">'
SCRIPT_TAG = '<script type="module" async src="pondlet.mjs"></script>'


def page(head=POLICY + STYLE_TAG + SCRIPT_TAG):
    return f'<!doctype html>\n<!-- for the reader -->\n<html><head>{head}</head><body><p id="a"></p></body></html>\n'


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


class InlinePage(unittest.TestCase):
    def run_script(self, page_text, style='p{color:red}', script='document.body.dataset.ran="yes";'):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        paths = {name: os.path.join(folder.name, name) for name in ('index.html', 'style.css', 'page.mjs')}
        for name, text in zip(paths, (page_text, style, script)):
            with open(paths[name], 'w', encoding='utf-8') as file:
                file.write(text)
        out = os.path.join(folder.name, 'out.html')
        done = subprocess.run([sys.executable, SCRIPT, paths['index.html'], paths['style.css'], paths['page.mjs'], out],
                              capture_output=True, text=True)
        written = None
        if os.path.exists(out):
            with open(out, encoding='utf-8') as file:
                written = file.read()
        return done, written

    def test_the_style_and_the_script_go_in_with_their_digests(self):
        script = 'let ę="ą";'
        done, written = self.run_script(page(), style='p{color:red}\n', script=script + '\n')
        self.assertEqual(done.returncode, 0, done.stderr)
        policy = ('<meta http-equiv="Content-Security-Policy" content="default-src \'self\'; '
                  f"script-src 'self' 'wasm-unsafe-eval' {digest(script)}; style-src {digest('p{color:red}')}; "
                  'img-src \'self\' data:">')
        expected = page(policy + f'<style>p{{color:red}}</style><script type="module" async>{script}</script>')
        self.assertEqual(written, expected.replace('<!-- for the reader -->\n', ''))

    def test_what_it_cannot_place_is_refused_and_nothing_is_written(self):
        rows = [
            # [why, page, style, script, in the message]
            ('no style sheet named', page(POLICY + SCRIPT_TAG), 'p{}', '1', 'index.html: <link rel="stylesheet"'),
            ('the script named twice', page(POLICY + STYLE_TAG + SCRIPT_TAG + SCRIPT_TAG), 'p{}', '1',
             'index.html: <script type="module" async src="pondlet.mjs"></script> is not there exactly once'),
            ('no policy', page(STYLE_TAG + SCRIPT_TAG), 'p{}', '1', 'index.html: has no single Content-Security-Policy'),
            ('a policy without script-src', page(POLICY.replace("script-src 'self' 'wasm-unsafe-eval'; ", '')
                                                 + STYLE_TAG + SCRIPT_TAG), 'p{}', '1', 'index.html: its policy has no script-src'),
            ('a policy that names the style already', page(POLICY.replace('img-src', "style-src 'self'; img-src")
                                                           + STYLE_TAG + SCRIPT_TAG), 'p{}', '1',
             'index.html: its policy names style-src already'),
            ('a script that would end its element', page(), 'p{}', 'let s="</SCRIPT>";', 'page.mjs: holds "</script"'),
            ('a style that would end its element', page(), 'p{}</style>', '1', 'style.css: holds "</style"'),
        ]
        for why, page_text, style, script, message in rows:
            with self.subTest(why):
                done, written = self.run_script(page_text, style, script)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)
                self.assertIsNone(written)


if __name__ == '__main__':
    unittest.main()
