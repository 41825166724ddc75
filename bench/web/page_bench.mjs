// The web edition's benchmarks in a real browser, driven as the browser tests drive
// it (tests/web/browser/driver.mjs).
//
//   node page_bench.mjs SITE_DIR SERVER [--loads N] [--presses N] [--idle SECONDS] [--engine NAME]
//
// (--presses 0 or --idle 0 leaves that part out; the engine is chromium unless named.)
//
// SITE_DIR is the built site (build-web/site), SERVER the script that serves it
// (scripts/serve-web.py); the floor page (floor.html beside this file, with the same
// kaczka.png) is served by the same script from a directory of its own. Prints:
//   - time from navigation to playable (the duck shown and "Pieniądze: 0" in the
//     page's text), in a fresh browser for every load, game and floor alternating;
//   - the gzipped size of every site file but the pictures;
//   - N presses on the duck by the mouse, and whether every one was counted;
//   - the CPU time the page's renderer processes take while the main view idles
//     (Chromium: its processes and its own count of the main thread's work).
// Figures, not verdicts: it exits non-zero only when it cannot measure.
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { engineNames } from '../../tests/web/browser/driver.mjs';
import { fail, freshBrowser, parseCommandLine, loadUntilPlayable as loadPage, probedPage, sleep } from './pages.mjs';

const here = dirname(fileURLToPath(import.meta.url));

async function serve(server, dir) {
  const process_ = spawn('python3', [server, dir, '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const line = await new Promise((resolve) => {
    createInterface({ input: process_.stdout }).once('line', resolve);
    process_.once('exit', () => resolve(''));
  });
  const url = line.match(/http:\/\/\S+\//)?.[0];
  if (!url) {
    process_.kill();
    fail(`the server printed no address: ${JSON.stringify(line)}`);
  }
  return { url, stop: () => process_.kill() };
}

// User and system CPU time of the browser's page renderers (Chromium: the page's,
// and any spare one started ahead, which idles).
function rendererCpuSeconds(profile) {
  const ticks = 100;  // USER_HZ on Linux
  let total = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'latin1').replaceAll('\0', ' ');
      // The renderer of the browser's own user interface is not the page's.
      if (!cmdline.includes('--type=renderer') || cmdline.includes('--top-chrome-webui')
          || !cmdline.includes(`--user-data-dir=${profile}`)) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, 'latin1').split(')').pop().trim().split(/\s+/);
      total += Number(fields[11]) + Number(fields[12]);  // utime, stime
    } catch {
      // The process ended meanwhile.
    }
  }
  return total / ticks;
}

async function loadUntilPlayable(engine, url) {
  const page = await probedPage(engine);
  return { page, ms: await loadPage(page, engine, url) };
}

async function benchLoads(engineName, gameUrl, floorUrl, loads) {
  const times = { game: [], floor: [] };
  for (let i = 0; i < loads; ++i) {
    const order = [['game', gameUrl], ['floor', floorUrl]];
    for (const [name, url] of i % 2 === 0 ? order : order.reverse()) {
      const engine = await freshBrowser(engineName);
      try {
        times[name].push((await loadUntilPlayable(engine, url)).ms);
      } finally {
        await engine.close();
      }
    }
  }
  return times;
}

async function benchPresses(engineName, gameUrl, presses) {
  const engine = await freshBrowser(engineName);
  try {
    const { page } = await loadUntilPlayable(engine, gameUrl);
    const centre = (id) => page.evaluate((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }, id);
    const duck = await centre('kaczka1');
    const start = process.hrtime.bigint();
    if (page.input.pressMany) await page.input.pressMany(duck, presses);
    else for (let i = 0; i < presses; ++i) await page.input.press(duck);
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    const money = await page.evaluate(() => document.getElementById('wyswietlacz').textContent);
    await page.input.press(await centre('bar_label3'));
    const clicks = await page.evaluate(() => document.getElementById('liczba_klikniec_statystyki').textContent);
    return { money, clicks, elapsed };
  } finally {
    await engine.close();
  }
}

async function mainThreadBusySeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'TaskDuration').value;
}

// CPU time of the renderer processes (the kernel's count) and the time the page's
// main thread spent in tasks (Chromium's own count), per second.
async function benchIdle(engineName, url, seconds) {
  const engine = await freshBrowser(engineName);
  try {
    const { page } = await loadUntilPlayable(engine, url);
    await page.cdp.send('Performance.enable');
    await sleep(2000);  // the start-up's own work settles
    const cpu = rendererCpuSeconds(engine.profile);
    const busy = await mainThreadBusySeconds(page.cdp);
    await sleep(seconds * 1000);
    return {
      cpu: (rendererCpuSeconds(engine.profile) - cpu) / seconds,
      busy: (await mainThreadBusySeconds(page.cdp) - busy) / seconds,
    };
  } finally {
    await engine.close();
  }
}

async function main() {
  const { positionals: [site, server], values } = parseCommandLine({
    loads: { type: 'string', default: '9' },
    presses: { type: 'string', default: '5000' },
    idle: { type: 'string', default: '30' },
    engine: { type: 'string', default: 'chromium' },
  });
  const loads = Number(values.loads);
  const presses = Number(values.presses);
  const idle = Number(values.idle);
  if (!site || !server) fail('give SITE_DIR and SERVER');
  if (![loads, presses, idle].every((n) => Number.isFinite(n) && n >= 0) || loads < 1) {
    fail('--loads must be at least 1, --presses and --idle at least 0');
  }
  if (!engineNames.includes(values.engine)) fail(`--engine must be one of ${engineNames.join(', ')}`);
  if (!existsSync(join(site, 'index.html'))) fail(`${site} holds no built site (index.html is missing)`);

  const floorDir = mkdtempSync(join(tmpdir(), 'pondlet-bench-floor-'));
  copyFileSync(join(here, 'floor.html'), join(floorDir, 'index.html'));
  copyFileSync(join(site, 'kaczka.png'), join(floorDir, 'kaczka.png'));
  const game = await serve(server, site);
  const floor = await serve(server, floorDir);
  try {
    console.log('== Size: every site file but the pictures, gzip -9');
    let total = 0;
    for (const name of readdirSync(site).sort()) {
      const path = join(site, name);
      if (name.endsWith('.png') || !statSync(path).isFile()) continue;
      const raw = readFileSync(path);
      const packed = gzipSync(raw, { level: 9 }).length;
      total += packed;
      console.log(`  ${name.padEnd(24)} ${String(raw.length).padStart(7)} B  ${String(packed).padStart(6)} B gzipped`);
    }
    console.log(`  ${'total'.padEnd(24)} ${''.padStart(9)}  ${String(total).padStart(6)} B gzipped = ${(total / 1024).toFixed(1)} KiB (target 64 KiB)`);

    console.log(`== Navigation to playable in ${values.engine}, ${loads} cold loads each (ms)`);
    const times = await benchLoads(values.engine, game.url, floor.url, loads);
    for (const name of ['game', 'floor']) {
      const t = [...times[name]].sort((a, b) => a - b);
      const median = t.length % 2 ? t[(t.length - 1) / 2] : (t[t.length / 2 - 1] + t[t.length / 2]) / 2;
      console.log(`  ${name.padEnd(6)} fastest ${t[0].toFixed(1).padStart(7)}  median ${median.toFixed(1).padStart(7)}  all ${t.map((v) => v.toFixed(0)).join(' ')}`);
    }
    const ratio = Math.min(...times.game) / Math.min(...times.floor);
    console.log(`  game / floor, fastest: ${ratio.toFixed(2)} (target at most 1.5)`);

    if (presses > 0) {
      console.log(`== ${presses} presses on the duck`);
      const { money, clicks, elapsed } = await benchPresses(values.engine, game.url, presses);
      const lost = presses - Number(clicks.split(' ').pop());
      console.log(`  "${money}", "${clicks}": ${lost} lost; ${elapsed.toFixed(1)} s `
        + `(${(elapsed / presses * 1000).toFixed(2)} ms a press, the driver's round trips included)`);
    }

    if (idle > 0) {
      if (values.engine !== 'chromium') {
        console.log(`== Idle: left out (${values.engine}: the figures need Chromium's DevTools protocol)`);
      } else {
        console.log(`== Idle, main view, ${idle.toFixed(0)} s: renderer processes' CPU; page's main thread busy`);
        for (const [name, url] of [['game', game.url], ['floor', floor.url]]) {
          const { cpu, busy } = await benchIdle(values.engine, url, idle);
          console.log(`  ${name.padEnd(6)} ${(cpu * 100).toFixed(2).padStart(5)} % of one core;  main thread ${(busy * 1000).toFixed(2)} ms a second`);
        }
      }
    }
  } finally {
    game.stop();
    floor.stop();
    rmSync(floorDir, { recursive: true, force: true });
  }
}

await main();
