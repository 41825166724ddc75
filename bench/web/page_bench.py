#!/usr/bin/python3
"""The web edition's benchmarks in headless Chromium, driven through chromium-driver.

    page_bench.py SITE_DIR SERVER [--loads N] [--presses N] [--idle SECONDS]

(--presses 0 or --idle 0 leaves that part out.)

SITE_DIR is the built site (build-web/site), SERVER the script that serves it
(scripts/serve-web.py); the floor page (floor.html beside this file, with the same
kaczka.png) is served by the same script from a directory of its own. Prints:
  - time from navigation to playable (the duck shown and "Pieniądze: 0" in the
    page's text), in a fresh browser for every load, game and floor alternating;
  - the gzipped size of every site file but the pictures;
  - N presses on the duck by the mouse, and whether every one was counted;
  - the CPU time the page's renderer process takes while the main view idles.
Figures, not verdicts: it exits non-zero only when it cannot measure."""
import argparse
import gzip
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
# How long a freshly started browser is left to finish its own start-up work.
SETTLE_SECONDS = 1.5

# Injected before the page's own scripts (the DevTools protocol is not bound by
# the page's Content-Security-Policy): on every frame, until the duck is decoded
# and visible and the money line is rendered text, then keeps the time since
# navigation started.
PLAYABLE_PROBE = """
(() => {
  const check = () => {
    const duck = document.querySelector('img[alt="Kaczka"]');
    if (duck && duck.complete && duck.naturalWidth > 0 && duck.checkVisibility() &&
        document.body.innerText.includes('Pieniądze: 0')) {
      window.__playableMs = performance.now();
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
})();
"""


def serve(server, directory):
    """Starts the site's server on a free port; returns the process and its address."""
    process = subprocess.Popen([sys.executable, server, directory, '0'],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    match = re.search(r'http://\S+/', line)
    if not match:
        process.kill()
        sys.exit(f'page_bench: the server printed no address: {line!r}')
    return process, match.group(0)


class Browser:
    """One fresh headless Chromium with a profile of its own: no cache, no service
    worker, no compiled WebAssembly from an earlier load."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix='pondlet-bench-chromium-')
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for flag in ('--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync',
                     '--disable-quic', '--window-size=500,600', f'--user-data-dir={self.profile}'):
            options.add_argument(flag)
        self.driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def load_until_playable(self, url, timeout=30):
        self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': PLAYABLE_PROBE})
        # A new headless Chromium spends its first second building its own user
        # interface's pages (the address bar's popup among them) in renderers of
        # their own: on a small machine that work would land in whichever load
        # comes first, and the longer load takes more of it.
        time.sleep(SETTLE_SECONDS)
        self.driver.get(url)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ms = self.driver.execute_script('return window.__playableMs')
            if ms is not None:
                return ms
            time.sleep(0.02)
        sys.exit(f'page_bench: {url} was not playable within {timeout} s')

    def renderer_cpu_seconds(self):
        """User and system CPU time of this browser's page renderers (the page's, and
        any spare one started ahead, which idles)."""
        ticks = os.sysconf('SC_CLK_TCK')
        total = 0
        for pid in filter(str.isdigit, os.listdir('/proc')):
            try:
                # The zygote's children rewrite theirs as one line with spaces.
                with open(f'/proc/{pid}/cmdline', 'rb') as f:
                    cmdline = f.read().replace(b'\0', b' ').split()
                # The renderer of the browser's own user interface is not the page's.
                if b'--type=renderer' not in cmdline or b'--top-chrome-webui' in cmdline or \
                        f'--user-data-dir={self.profile}'.encode() not in cmdline:
                    continue
                with open(f'/proc/{pid}/stat') as f:
                    fields = f.read().rsplit(')', 1)[1].split()
                total += int(fields[11]) + int(fields[12])  # utime, stime
            except (FileNotFoundError, ProcessLookupError):
                continue
        return total / ticks


def text_of(driver, element_id):
    return driver.execute_script(f'return document.getElementById("{element_id}").textContent')


def press(driver, x, y):
    for kind in ('mousePressed', 'mouseReleased'):
        driver.execute_cdp_cmd('Input.dispatchMouseEvent',
                               {'type': kind, 'x': x, 'y': y, 'button': 'left', 'buttons': 1, 'clickCount': 1})


def bench_loads(game_url, floor_url, loads):
    times = {'game': [], 'floor': []}
    for i in range(loads):
        order = [('game', game_url), ('floor', floor_url)]
        for name, url in order if i % 2 == 0 else reversed(order):
            browser = Browser()
            try:
                times[name].append(browser.load_until_playable(url))
            finally:
                browser.close()
    return times


def bench_presses(game_url, presses):
    browser = Browser()
    try:
        driver = browser.driver
        browser.load_until_playable(game_url)
        box = driver.execute_script(
            'const r = document.getElementById("kaczka1").getBoundingClientRect();'
            'return [r.x + r.width / 2, r.y + r.height / 2];')
        start = time.monotonic()
        for _ in range(presses):
            press(driver, *box)
        elapsed = time.monotonic() - start
        money = text_of(driver, 'wyswietlacz')
        tab = driver.execute_script(
            'const r = document.getElementById("bar_label3").getBoundingClientRect();'
            'return [r.x + r.width / 2, r.y + r.height / 2];')
        press(driver, *tab)
        clicks = text_of(driver, 'liczba_klikniec_statystyki')
        return money, clicks, elapsed
    finally:
        browser.close()


def main_thread_busy_seconds(driver):
    metrics = driver.execute_cdp_cmd('Performance.getMetrics', {})['metrics']
    return next(m['value'] for m in metrics if m['name'] == 'TaskDuration')


def bench_idle(url, seconds):
    """CPU time of the renderer processes (the kernel's count, in clock ticks) and the
    time the page's main thread spent in tasks (Chromium's own count), per second."""
    browser = Browser()
    try:
        driver = browser.driver
        driver.execute_cdp_cmd('Performance.enable', {})
        browser.load_until_playable(url)
        time.sleep(2)  # the start-up's own work settles
        cpu, busy = browser.renderer_cpu_seconds(), main_thread_busy_seconds(driver)
        time.sleep(seconds)
        return ((browser.renderer_cpu_seconds() - cpu) / seconds,
                (main_thread_busy_seconds(driver) - busy) / seconds)
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('site')
    parser.add_argument('server')
    parser.add_argument('--loads', type=int, default=9)
    parser.add_argument('--presses', type=int, default=5000)
    parser.add_argument('--idle', type=float, default=30)
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, 'index.html')):
        sys.exit(f'page_bench: {args.site} holds no built site (index.html is missing)')

    floor_dir = tempfile.mkdtemp(prefix='pondlet-bench-floor-')
    shutil.copy(os.path.join(HERE, 'floor.html'), os.path.join(floor_dir, 'index.html'))
    shutil.copy(os.path.join(args.site, 'kaczka.png'), floor_dir)
    game_server, game_url = serve(args.server, args.site)
    floor_server, floor_url = serve(args.server, floor_dir)
    try:
        print('== Size: every site file but the pictures, gzip -9')
        total = 0
        for name in sorted(os.listdir(args.site)):
            path = os.path.join(args.site, name)
            if name.endswith('.png') or not os.path.isfile(path):
                continue
            with open(path, 'rb') as f:
                raw = f.read()
            packed = len(gzip.compress(raw, 9, mtime=0))
            total += packed
            print(f'  {name:24} {len(raw):7} B  {packed:6} B gzipped')
        print(f'  {"total":24} {"":9}  {total:6} B gzipped = {total / 1024:.1f} KiB (target 64 KiB)')

        print(f'== Navigation to playable, {args.loads} cold loads each (ms)')
        times = bench_loads(game_url, floor_url, args.loads)
        for name in ('game', 'floor'):
            t = sorted(times[name])
            print(f'  {name:6} fastest {t[0]:7.1f}  median {statistics.median(t):7.1f}  all {" ".join(f"{v:.0f}" for v in t)}')
        ratio = min(times['game']) / min(times['floor'])
        print(f'  game / floor, fastest: {ratio:.2f} (target at most 1.5)')

        if args.presses > 0:
            print(f'== {args.presses} presses on the duck')
            money, clicks, elapsed = bench_presses(game_url, args.presses)
            lost = args.presses - int(clicks.rsplit(' ', 1)[1])
            print(f'  "{money}", "{clicks}": {lost} lost; {elapsed:.1f} s '
                  f'({elapsed / args.presses * 1000:.2f} ms a press, the driver\'s round trips included)')

        if args.idle > 0:
            print(f'== Idle, main view, {args.idle:.0f} s: renderer processes\' CPU; page\'s main thread busy')
            for name, url in (('game', game_url), ('floor', floor_url)):
                cpu, busy = bench_idle(url, args.idle)
                print(f'  {name:6} {cpu * 100:5.2f} % of one core;  main thread {busy * 1000:.2f} ms a second')
    finally:
        game_server.kill()
        floor_server.kill()
        shutil.rmtree(floor_dir, ignore_errors=True)


if __name__ == '__main__':
    main()
