// The first visit over a phone's network: the built site and the floor page served
// by nginx as a static host serves them, loaded in Chromium under its network
// emulation, and audited by Lighthouse.
//
//   node network_bench.mjs SITE_DIR [--loads N] [--lighthouse N] [--engines] [--no-cpu]
//
// Prints, for DevTools' "Slow 4G" profile (150 ms, 1.6 Mbit/s down, 750 kbit/s up)
// and the same with the processor 4× slower:
//   - the fastest of N cold first visits of each page (a fresh browser each, until
//     the duck is shown and "Pieniądze: 0" is in the page's text) and of the N
//     repeat visits that follow them in the same browser, with the game's ratios;
//   - the waterfall of each page's fastest cold visit: every request the page's
//     target made (the browser's own for the manifest among them), ms from the
//     document's request, and the bytes on the wire;
//   - the gzipped size of the code on the critical path (the core, and the page's
//     script with the core's glue and its style, which the build writes into the
//     page), and the core's code and data sections (wabt's wasm-objdump);
//   - with --engines: the server's log of one visit in each of the three engines,
//     until the worker has its copies, as the number of times each file was sent;
//   - Lighthouse's mobile audit (its own simulated throttling), N runs of each page:
//     largest contentful paint and the four category scores.
// Figures, not verdicts: it exits non-zero only when it cannot measure.
import { spawn, spawnSync } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync,
} from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { engineNames, freePort } from '../../tests/web/browser/driver.mjs';
import { fail, freshBrowser, parseCommandLine, loadUntilPlayable, probedPage, sleep } from './pages.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// The code a phone downloads before the game plays: the core, and the page's own
// script and style, which the build writes into the page; [name, bytes, on the wire].
function criticalCode(site, wire) {
  const page = readFileSync(join(site, 'index.html'), 'utf8');
  const inside = (element) => {
    const text = page.match(new RegExp(`<${element}[^>]*>([^]*?)</${element}>`))?.[1];
    if (!text) fail(`${site}/index.html holds no <${element}> of its own: not a site of this build`);
    return Buffer.from(text);
  };
  return [
    ['pondlet-core.wasm', readFileSync(join(site, 'pondlet-core.wasm')), wire.get('pondlet-core.wasm')],
    ['the page\'s script', inside('script'), null],
    ['the page\'s style', inside('style'), null],
  ];
}

// DevTools' "Slow 4G", in the protocol's bytes per second.
const slow4g = { latency: 150, download: 1.6e6 / 8, upload: 750e3 / 8 };
const profiles = [
  { name: 'Slow 4G', cpu: 1 },
  { name: 'Slow 4G, processor 4× slower', cpu: 4 },
];

async function accepting(port, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const open = await new Promise((resolve) => {
      const socket = createConnection({ port, host: '127.0.0.1' }, () => { socket.end(); resolve(true); });
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    await sleep(50);
  }
  fail(`nginx accepts nothing on port ${port}`);
}

// nginx from a private configuration: the site and the floor, each on a port of its
// own, gzip for text, WebAssembly and JSON, every request in the log with its bytes.
async function startNginx(site) {
  const dir = mkdtempSync(join(tmpdir(), 'pondlet-nginx-'));
  // Started as root, nginx's workers read as nobody.
  chmodSync(dir, 0o755);
  const copy = (from, to) => {
    mkdirSync(to, { mode: 0o755 });
    for (const name of readdirSync(from)) copyFileSync(join(from, name), join(to, name));
  };
  copy(site, join(dir, 'game'));
  mkdirSync(join(dir, 'floor'), { mode: 0o755 });
  copyFileSync(join(here, 'floor.html'), join(dir, 'floor', 'index.html'));
  copyFileSync(join(site, 'kaczka.png'), join(dir, 'floor', 'kaczka.png'));
  const ports = { game: await freePort(), floor: await freePort() };
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
    .map((name) => `  ${name}_temp_path ${dir}/temp-${name};`).join('\n');
  writeFileSync(join(dir, 'nginx.conf'), `daemon off;
worker_processes 1;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log warn;
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  types { application/manifest+json webmanifest; text/javascript mjs; }
  default_type application/octet-stream;
${temp}
  log_format bench '$server_port $status $bytes_sent "$request_uri" "$http_cache_control" "$http_sec_fetch_mode"';
  access_log ${dir}/access.log bench;
  gzip on;
  gzip_types text/css text/javascript application/javascript application/wasm application/json application/manifest+json;
  server { listen 127.0.0.1:${ports.game}; root ${dir}/game; }
  server { listen 127.0.0.1:${ports.floor}; root ${dir}/floor; }
}
`);
  const nginx = spawn('nginx', ['-c', join(dir, 'nginx.conf'), '-p', dir, '-e', join(dir, 'error.log')], { stdio: 'ignore' });
  let stopping = false;
  const exited = new Promise((resolve) => nginx.once('exit', resolve));
  exited.then(() => stopping || fail(`nginx stopped: ${readFileSync(join(dir, 'error.log'), 'utf8').trim()}`));
  await Promise.all([accepting(ports.game), accepting(ports.floor)]);
  const log = join(dir, 'access.log');
  return {
    urls: { game: `http://127.0.0.1:${ports.game}/`, floor: `http://127.0.0.1:${ports.floor}/` },
    // The log's lines from byte `from` on: { port, status, bytes, path, worker }. The
    // worker's copies ask past the browser's cache (Cache-Control: no-cache) or for
    // what it holds only, as the page never asks (mode same-origin; WebKit sends those).
    logSince: (from) => readFileSync(log, 'utf8').slice(from).split('\n').filter(Boolean).map((line) => {
      const [, port, status, bytes, path, control, mode] = line.match(/^(\d+) (\d+) (\d+) "([^"]*)" "([^"]*)" "([^"]*)"/);
      const worker = path !== '/sw.js' && (control.includes('no-cache') || mode === 'same-origin');
      return { port: Number(port), status: Number(status), bytes: Number(bytes), path, worker };
    }),
    // Every file as if uploaded just now: a browser's heuristic freshness (a tenth of
    // the time since the file changed) then keeps nothing fresh until the repeat visit,
    // which asks the server again for each file the HTTP cache holds.
    uploaded: () => {
      const now = new Date();
      for (const sub of ['game', 'floor']) for (const name of readdirSync(join(dir, sub))) utimesSync(join(dir, sub, name), now, now);
    },
    logSize: () => (existsSync(log) ? readFileSync(log).length : 0),
    stop: async () => {
      stopping = true;
      nginx.kill('SIGQUIT');
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Every request of the page's target by the DevTools protocol: when it was asked
// for and when its last byte came, and its bytes on the wire.
function recordRequests(cdp) {
  const requests = new Map();
  cdp.on('Network.requestWillBeSent', ({ requestId, request, timestamp }) => {
    if (!requests.has(requestId)) requests.set(requestId, { url: request.url, start: timestamp });
  });
  cdp.on('Network.loadingFinished', ({ requestId, timestamp, encodedDataLength }) => {
    const entry = requests.get(requestId);
    if (entry) Object.assign(entry, { end: timestamp, bytes: encodedDataLength });
  });
  cdp.on('Network.loadingFailed', ({ requestId, timestamp }) => {
    const entry = requests.get(requestId);
    if (entry) Object.assign(entry, { end: timestamp, bytes: 0, failed: true });
  });
  return cdp.send('Network.enable').then(() => requests);
}

function waterfall(requests) {
  const all = [...requests.values()].filter((entry) => entry.url.startsWith('http'));
  const zero = Math.min(...all.map((entry) => entry.start));
  return all.sort((a, b) => a.start - b.start).map((entry) => ({
    path: new URL(entry.url).pathname,
    start: (entry.start - zero) * 1000,
    end: entry.end === undefined ? null : (entry.end - zero) * 1000,
    bytes: entry.bytes ?? 0,
  }));
}

// The game's worker has its copies and runs the page: the next visit is its.
async function offlineCopyKept(page) {
  await page.evaluate(async () => {
    if (!('serviceWorker' in navigator) || !document.getElementById('okno')) return;
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    }
  });
}

// A cold first visit in a fresh browser under the profile, then a repeat visit in
// the same browser once everything the first left running has settled.
async function visitTwice(server, url, profile) {
  const engine = await freshBrowser('chromium');
  try {
    const page = await probedPage(engine);
    const requests = await recordRequests(page.cdp);
    await page.page.emulateNetworkConditions(slow4g);
    await page.page.emulateCPUThrottling(profile.cpu);
    server.uploaded();
    const cold = await loadUntilPlayable(page, engine, url);
    const coldRequests = waterfall(requests);
    await offlineCopyKept(page);
    await sleep(1500);
    await page.goto('about:blank');
    const repeat = await loadUntilPlayable(page, engine, url);
    return { cold, repeat, requests: coldRequests };
  } finally {
    await engine.close();
  }
}

async function benchVisits(server, loads) {
  const results = [];
  for (const profile of profiles) {
    const runs = { game: [], floor: [] };
    for (let i = 0; i < loads; ++i) {
      const order = i % 2 === 0 ? ['game', 'floor'] : ['floor', 'game'];
      for (const name of order) runs[name].push(await visitTwice(server, server.urls[name], profile));
    }
    results.push({ profile, runs });
  }
  return results;
}

const fastest = (runs, key) => runs.reduce((best, run) => (run[key] < best[key] ? run : best));
const ms = (value) => value.toFixed(0).padStart(6);

function printVisits(results) {
  for (const { profile, runs } of results) {
    console.log(`== ${profile.name}: navigation to playable, fastest of ${runs.game.length} (ms; all in brackets)`);
    const row = (name) => {
      const all = (key) => runs[name].map((run) => run[key].toFixed(0)).join(' ');
      return `  ${name.padEnd(6)} cold ${ms(fastest(runs[name], 'cold').cold)} [${all('cold')}]`
        + `   repeat ${ms(fastest(runs[name], 'repeat').repeat)} [${all('repeat')}]`;
    };
    console.log(row('game'));
    console.log(row('floor'));
    const ratio = (key) => (fastest(runs.game, key)[key] / fastest(runs.floor, key)[key]).toFixed(2);
    const coldTarget = profile.cpu === 1 ? 1.25 : 1.4;
    console.log(`  game / floor: cold ${ratio('cold')} (target at most ${coldTarget}), repeat ${ratio('repeat')} (target at most 0.25)`);
  }
  const { runs } = results[0];
  for (const name of ['game', 'floor']) {
    const run = fastest(runs[name], 'cold');
    console.log(`== Waterfall of the ${name}'s fastest cold visit, ${results[0].profile.name} (ms from the document's request; bytes on the wire)`);
    for (const { path, start, end, bytes } of run.requests) {
      const span = `${start.toFixed(0)}-${end === null ? '…' : end.toFixed(0)}`;
      console.log(`  ${path.padEnd(24)} ${span.padStart(10)} ${String(bytes).padStart(7)}`);
    }
  }
}

function printSizes(site, results) {
  console.log('== Code on the critical path, gzipped (gzip -9; on the wire: nginx\'s gzip, from the fastest cold visit)');
  const wire = new Map(fastest(results[0].runs.game, 'cold').requests.map(({ path, bytes }) => [path.slice(1), bytes]));
  let total = 0;
  for (const [name, raw, onTheWire] of criticalCode(site, wire)) {
    const packed = gzipSync(raw, { level: 9 }).length;
    total += packed;
    console.log(`  ${name.padEnd(20)} ${String(raw.length).padStart(7)} B raw ${String(packed).padStart(7)} B gzipped ${String(onTheWire ?? '-').padStart(7)} B on the wire`);
  }
  const page = readFileSync(join(site, 'index.html'));
  console.log(`  ${'the whole page'.padEnd(20)} ${String(page.length).padStart(7)} B raw ${String(gzipSync(page, { level: 9 }).length).padStart(7)} B gzipped ${String(wire.get('') ?? '-').padStart(7)} B on the wire`);
  // The module's sections by wabt's wasm-objdump: its code, and its data (texts, tables).
  const sections = spawnSync('wasm-objdump', ['-h', join(site, 'pondlet-core.wasm')], { encoding: 'utf8' }).stdout ?? '';
  const section = (name) => Number.parseInt(sections.match(new RegExp(`^\\s*${name} .*size=(0x[0-9a-f]+)`, 'm'))?.[1] ?? 'NaN', 16);
  console.log(`  ${''.padEnd(20)} the module's code ${section('Code')} B, its data ${section('Data')} B (wasm-objdump -h)`);
  console.log(`  ${'together'.padEnd(20)} ${''.padStart(13)} ${String(total).padStart(7)} B = ${(total / 1024).toFixed(1)} KiB (target at most 20 KiB)`
    + `; the core and the page ${(wire.get('pondlet-core.wasm') ?? 0) + (wire.get('') ?? 0)} B on the wire, headers included`);
}

// One visit in each engine until the worker has its copies, as the server saw it: the
// requests of the page and the browser, and those of the worker, which takes its copies
// from the HTTP cache where that holds them, and asks the server for the rest.
async function benchFetches(server) {
  console.log('== Files the server sent in one visit of the game (unthrottled), until the worker has its copies: the page\'s | the worker\'s');
  const counted = (lines) => {
    const counts = new Map();
    for (const { path, status } of lines) {
      const key = `${path}${status === 200 ? '' : ` (${status})`}`;
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    return [...counts].sort(([a], [b]) => a.localeCompare(b));
  };
  const list = (files) => files.map(([file, count]) => `${file}${count > 1 ? ` ×${count}` : ''}`).join(' ') || 'nothing';
  for (const name of engineNames) {
    const engine = await freshBrowser(name);
    const from = server.logSize();
    try {
      const page = await probedPage(engine);
      await loadUntilPlayable(page, engine, server.urls.game);
      await offlineCopyKept(page);
      // The manifest and its icon are asked for once the worker runs the page.
      await sleep(3000);
    } finally {
      await engine.close();
    }
    const lines = server.logSince(from);
    const pages = counted(lines.filter((line) => !line.worker));
    const twice = pages.filter(([, count]) => count > 1).map(([file]) => file);
    console.log(`  ${name.padEnd(9)} ${list(pages)} | ${list(counted(lines.filter((line) => line.worker)))}`);
    console.log(`  ${''.padEnd(9)} ${twice.length ? `the page's, more than once: ${twice.join(', ')}` : 'the page\'s: every file once'}`);
  }
}

async function lighthouse(url, runs) {
  const cli = join(here, 'lighthouse', 'node_modules', 'lighthouse', 'cli', 'index.js');
  if (!existsSync(cli)) fail(`${cli} is missing: run bench/web/network.sh, which installs it`);
  const results = [];
  for (let i = 0; i < runs; ++i) {
    const dir = mkdtempSync(join(tmpdir(), 'pondlet-lighthouse-'));
    const output = join(dir, 'report.json');
    const flags = ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'];
    const status = await new Promise((resolve) => {
      const child = spawn(process.execPath, [cli, url, '--output=json', `--output-path=${output}`, '--quiet',
        '--only-categories=performance,accessibility,best-practices,seo', `--chrome-flags=${flags.join(' ')}`],
      { stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, CHROME_PATH: process.env.PONDLET_CHROMIUM || '/usr/bin/chromium' } });
      child.once('exit', resolve);
    });
    if (status !== 0 || !existsSync(output)) fail(`Lighthouse failed on ${url} (exit status ${status})`);
    const report = JSON.parse(readFileSync(output, 'utf8'));
    rmSync(dir, { recursive: true, force: true });
    const score = (category) => Math.round(report.categories[category].score * 100);
    results.push({
      lcp: report.audits['largest-contentful-paint'].numericValue,
      scores: ['performance', 'accessibility', 'best-practices', 'seo'].map(score),
      failing: Object.values(report.audits).filter((audit) => audit.score !== null && audit.score < 1
        && audit.scoreDisplayMode !== 'informative' && audit.scoreDisplayMode !== 'manual').map((audit) => audit.id),
    });
  }
  return results;
}

async function benchLighthouse(urls, runs) {
  console.log(`== Lighthouse ${JSON.parse(readFileSync(join(here, 'lighthouse', 'package.json'), 'utf8')).devDependencies.lighthouse}, mobile, ${runs} runs of each page`);
  const medians = {};
  for (const name of ['game', 'floor']) {
    const results = await lighthouse(urls[name], runs);
    const lcps = results.map((result) => result.lcp).sort((a, b) => a - b);
    medians[name] = lcps[Math.floor(lcps.length / 2)];
    const last = results[results.length - 1];
    console.log(`  ${name.padEnd(6)} largest contentful paint median ${ms(medians[name])} ms [${results.map((r) => r.lcp.toFixed(0)).join(' ')}]`
      + `; performance, accessibility, best practices, SEO: ${last.scores.join(', ')}`);
    if (last.failing.length) console.log(`  ${''.padEnd(6)} audits short of full marks: ${last.failing.join(', ')}`);
  }
  console.log(`  game / floor, largest contentful paint: ${(medians.game / medians.floor).toFixed(2)} (target at most 1.25)`);
}

async function main() {
  const { positionals: [site], values } = parseCommandLine({
    loads: { type: 'string', default: '5' },
    lighthouse: { type: 'string', default: '3' },
    engines: { type: 'boolean', default: false },
  });
  const loads = Number(values.loads);
  const lighthouseRuns = Number(values.lighthouse);
  if (!site) fail('give SITE_DIR');
  if (!Number.isInteger(loads) || loads < 1 || !Number.isInteger(lighthouseRuns) || lighthouseRuns < 0) {
    fail('--loads must be a whole number of at least 1, --lighthouse of at least 0');
  }
  for (const name of ['index.html', 'pondlet-core.wasm']) if (!existsSync(join(site, name))) fail(`${site} holds no built site (${name} is missing)`);

  const server = await startNginx(site);
  try {
    const results = await benchVisits(server, loads);
    printVisits(results);
    printSizes(site, results);
    if (values.engines) await benchFetches(server);
    if (lighthouseRuns > 0) await benchLighthouse(server.urls, lighthouseRuns);
  } finally {
    await server.stop();
  }
}

await main();
