#!/usr/bin/env python3
"""Serves the web edition's site on 127.0.0.1 until stopped: the files as they are,
with the media types a browser needs for them and the site's security headers.

    serve-web.py SITE_DIR PORT     (PORT 0 takes any free port)

Prints the address once it listens. A missing site or a port that cannot be used
ends it with one line naming the reason and a non-zero exit."""
import http.server
import os
import sys

# The same policy as the page's own <meta>, plus what only a header can say.
POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self' blob: data:; "
          "object-src 'none'; "
          "base-uri 'none'; form-action 'none'; frame-ancestors 'none'")


class SiteHandler(http.server.SimpleHTTPRequestHandler):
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
        self.send_header('Content-Security-Policy', POLICY)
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
    if not os.path.isfile(os.path.join(site, 'index.html')):
        sys.exit(f'serve-web.py: {site}: no site here (index.html is missing); build it first')
    if not port_text.isdigit() or int(port_text) > 65535:
        sys.exit(f'serve-web.py: port "{port_text}" is not a whole number from 0 to 65535')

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
