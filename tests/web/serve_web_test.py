#!/usr/bin/env python3
"""scripts/serve-web.py: the policy it sends is the served page's own, with framing
forbidden, on every file of the site; a folder without a page is refused."""
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.request

SERVER = sys.argv.pop(1) if len(sys.argv) > 1 else None


def page(head):
    return f'<!doctype html><html lang="pl"><head><meta charset="utf-8">{head}</head><body></body></html>'


class ServedPolicy(unittest.TestCase):
    def serve(self, files):
        site = tempfile.TemporaryDirectory()
        self.addCleanup(site.cleanup)
        for name, text in files.items():
            with open(os.path.join(site.name, name), 'w', encoding='utf-8') as file:
                file.write(text)
        server = subprocess.Popen([sys.executable, SERVER, site.name, '0'], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(server.stdout.close)
        self.addCleanup(server.wait)
        self.addCleanup(server.kill)
        return server.stdout.readline().split()[1]

    def test_every_file_carries_the_page_policy_and_no_framing(self):
        rows = {
            'one policy': (page('<META HTTP-EQUIV="content-security-policy" '
                                'content=" default-src \'self\'; img-src \'self\' data:; ">'),
                           "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'"),
            'two policies, each enforced': (
                page('<meta http-equiv="Content-Security-Policy" content="default-src \'self\'">'
                     '<meta http-equiv="Content-Security-Policy" content="object-src \'none\'">'),
                "default-src 'self', object-src 'none'; frame-ancestors 'none'"),
            'none of its own': (page('<meta name="description" content="default-src *">'),
                                "frame-ancestors 'none'"),
        }
        for name, (index, expected) in rows.items():
            with self.subTest(name):
                address = self.serve({'index.html': index, 'sw.js': '// worker'})
                for path in ('', 'sw.js'):
                    with urllib.request.urlopen(address + path) as response:
                        self.assertEqual(response.headers['Content-Security-Policy'], expected, path)

    def test_a_folder_without_a_page_is_refused(self):
        with tempfile.TemporaryDirectory() as site:
            done = subprocess.run([sys.executable, SERVER, site, '0'], capture_output=True, text=True,
                                  timeout=30)
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(done.stderr.strip(), f'serve-web.py: {site}: no site here (index.html is missing); build it first')


if __name__ == '__main__':
    if SERVER is None:
        sys.exit('usage: serve_web_test.py SERVE_WEB_PY')
    unittest.main()
