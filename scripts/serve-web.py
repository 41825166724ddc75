#!/usr/bin/env python3
"""Serves the web edition's site on 127.0.0.1 until stopped: the files as they are,
with the media types a browser needs for them and the site's security headers.

    serve-web.py SITE_DIR PORT     (PORT 0 takes any free port)

The Content-Security-Policy header is the one the site's index.html carries in its
<meta>, as it was when the server started, with what only a header can say added.

Prints the address once it listens. A missing site or a port that cannot be used
ends it with one line naming the reason and a non-zero exit."""
import html.parser
import http.server
import os
import sys

# A <meta> cannot forbid framing; only the header can.
HEADER_ONLY_POLICY = "frame-ancestors 'none'"


class PagePolicy(html.parser.HTMLParser):
    """The Content-Security-Policies that a page's <meta http-equiv> elements set."""

    def __init__(self):
        super().__init__()
        self.policies = []

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == 'meta' and (attributes.get('http-equiv') or '').lower() == 'content-security-policy':
            self.policies.append((attributes.get('content') or '').strip().rstrip(';'))


def site_policy(page):
    """The page's own policy and the header's addition, as one header value."""
    parser = PagePolicy()
    with open(page, encoding='utf-8') as file:
        parser.feed(file.read())
    if not parser.policies:
        return HEADER_ONLY_POLICY
    # Several policies in one header, comma-separated, are each enforced, as several <meta> are.
    return f"{', '.join(parser.policies)}; {HEADER_ONLY_POLICY}"


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    policy = HEADER_ONLY_POLICY  # the served page's, set before serving

    # Not left to the machine's /etc/mime.types: a browser compiles WebAssembly
    # as it streams in only when it is served as application/wasm.
    extensions_map = {
        '.html': 'text/html; charset=utf-8',
        '.css': 'text/css; charset=utf-8',
        '.js': 'text/javascript; charset=utf-8',
        '.mjs': 'text/javascript; charset=utf-8',
        '.wasm': 'application/wasm',
        '.webmanifest': 'application/manifest+json; charset=utf-8',
        '.png': 'image/png',
        '': 'application/octet-stream',
    }

    def send_head(self):
        # Last-Modified counts whole seconds: a file rebuilt within the second it
        # was last served would be answered "304 Not Modified", and a browser would
        # keep the older build (its service worker included). Always send the file.
        del self.headers['If-Modified-Since']
        return super().send_head()

    def end_headers(self):
        self.send_header('Content-Security-Policy', self.policy)
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Referrer-Policy', 'no-referrer')
        # Every load asks whether a file changed, so a new build is seen at once.
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, format, *args):
        sys.stderr.write('%s %s\n' % (self.log_date_time_string(), format % args))


def main(argv):
    if len(argv) != 3:
        sys.exit('usage: serve-web.py SITE_DIR PORT')
    site, port_text = argv[1], argv[2]
    page = os.path.join(site, 'index.html')
    if not os.path.isfile(page):
        sys.exit(f'serve-web.py: {site}: no site here (index.html is missing); build it first')
    if not port_text.isdigit() or int(port_text) > 65535:
        sys.exit(f'serve-web.py: port "{port_text}" is not a whole number from 0 to 65535')

    try:
        SiteHandler.policy = site_policy(page)
    except (OSError, UnicodeDecodeError) as error:
        sys.exit(f'serve-web.py: {page}: cannot read its policy: {error}')
    handler = lambda *args: SiteHandler(*args, directory=site)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', int(port_text)), handler)
    except OSError as error:
        sys.exit(f'serve-web.py: cannot listen on 127.0.0.1:{port_text}: {error.strerror}')
    print(f'Pondlet: http://127.0.0.1:{server.server_address[1]}/  (Ctrl+C stops the server)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == '__main__':
    main(sys.argv)
