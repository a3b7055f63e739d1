// What the browser tests share: a static server for a site folder on
// 127.0.0.1 (a free port), headless Chromium through puppeteer-core, the
// command line, and the native capture to compare against.
import { spawnSync, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import puppeteer from 'puppeteer-core';

export function options() {
  const args = process.argv.slice(2);
  const value = name => {
    const at = args.indexOf(name);
    return at >= 0 && at + 1 < args.length ? args[at + 1] : '';
  };
  const site = resolve(value('--site') || 'build/web');
  const native = resolve(value('--native') || 'build');
  if (!existsSync(join(site, 'index.html')))
    throw new Error(`no site in ${site}: run make web`);
  return { site, native, chromium: value('--chromium') };
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript',
  '.css': 'text/css', '.json': 'application/json', '.txt': 'text/plain; charset=utf-8', '.wasm': 'application/wasm',
};

// Serves `root` read-only on 127.0.0.1 at a free port. Options, for the
// tests of a slow or broken site:
//   hold(path, bytes): true holds that response back until release();
//   rate: bytes per second for every response (in 16 KB pieces);
//   replace(path): null, or {status} to answer with, or {bytes} to send
//                  instead of the file.
// The paths are the site's, without the leading slash.
export async function serve(root, { hold = null, rate = 0, replace = null } = {}) {
  let held = [];
  const requests = [];
  const send = (response, bytes, type) => {
    response.writeHead(200, { 'Content-Type': type, 'Content-Length': bytes.length, 'Cache-Control': 'no-store' });
    if (!rate) {
      response.end(bytes);
      return;
    }
    const piece = 16384;
    let at = 0;
    const next = () => {
      if (response.destroyed)
        return;
      if (at >= bytes.length) {
        response.end();
        return;
      }
      response.write(bytes.subarray(at, at + piece));
      at += piece;
      setTimeout(next, piece * 1000 / rate);
    };
    next();
  };
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const name = (path.endsWith('/') ? path + 'index.html' : path).replace(/^\/+/, '');
    requests.push(name);
    const file = normalize(join(root, name));
    const type = types[extname(file)] ?? 'application/octet-stream';
    const replaced = replace?.(name) ?? null;
    if (replaced?.status) {
      response.writeHead(replaced.status).end('refused');
      return;
    }
    let bytes = replaced?.bytes ?? null;
    if (!bytes) {
      if (!file.startsWith(root + sep) || !existsSync(file) || !statSync(file).isFile()) {
        response.writeHead(404).end('not found');
        return;
      }
      bytes = readFileSync(file);
    }
    if (hold?.(name, bytes.length))
      held.push(() => send(response, bytes, type));
    else
      send(response, bytes, type);
  });
  await new Promise(done => server.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    // Sends what was held, and from now on holds nothing.
    release() {
      hold = null;
      for (const go of held.splice(0))
        go();
    },
    get held() { return held.length; },
    close: () => {
      server.closeAllConnections?.();
      return new Promise(done => server.close(done));
    },
  };
}

function findChromium(given) {
  if (given)
    return given;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim())
      return found.stdout.trim();
  }
  throw new Error('no Chromium on PATH (install the chromium package, or configure HERON_CHROMIUM)');
}

// A fresh profile each time, nothing fetched from outside.
export async function launch(chromium, extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), 'heron-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`, ...extraArgs];
  if (process.getuid?.() === 0)
    args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(chromium), headless: true,
                                           args, userDataDir: profile, protocolTimeout: 600000 });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The demo as the native heron-assets writes it, in a new temporary folder
// (the site carries the generator instead), removed when the process ends.
export function nativeDemo(native) {
  const folder = mkdtempSync(join(tmpdir(), 'heron-native-demo-'));
  process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
  execFileSync(join(native, 'tools/assets/heron-assets'), [folder], { stdio: 'pipe' });
  return folder;
}

// The last frame of the native heron-capture --fps FPS --until MS, as RGB
// bytes (320 x 200 x 3; the PNG decoded by ImageMagick's convert), and the
// number of frames it wrote.
export function nativeFrame(native, demo, fps, until) {
  const out = mkdtempSync(join(tmpdir(), 'heron-native-'));
  try {
    execFileSync(join(native, 'tools/capture/heron-capture'),
                 ['--fps', String(fps), '--until', String(until), '--out', out, demo], { stdio: 'pipe' });
    const frames = execFileSync('sh', ['-c', `ls "${out}" | grep '^frame_.*\\.png$' | sort | tail -1`],
                                { encoding: 'utf8' }).trim();
    const count = Number(frames.match(/(\d+)/)[1]) + 1;
    const rgb = execFileSync('convert', [join(out, frames), '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
    return { rgb, count };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// The canvas's pixels as RGB bytes.
export async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4)
      text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// The loudest sample the page's music analyser (window.heronAudio) reads
// within `ms`, sampled every 20 ms; it stops early once something is heard.
export function loudestWithin(page, ms) {
  return page.evaluate(async ms => {
    const analyser = window.heronAudio.analyser;
    const samples = new Float32Array(analyser.fftSize);
    let loudest = 0;
    const end = performance.now() + ms;
    while (performance.now() < end && loudest < 0.01) {
      analyser.getFloatTimeDomainData(samples);
      for (const s of samples)
        loudest = Math.max(loudest, Math.abs(s));
      await new Promise(resolve => setTimeout(resolve, 20));
    }
    return loudest;
  }, ms);
}

// A small runner: named checks, a closing count line.
export async function run(checks) {
  let passed = 0, failed = 0;
  for (const [name, check] of checks) {
    const started = Date.now();
    try {
      await check();
      ++passed;
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      ++failed;
      console.log(`FAIL ${name}: ${error.stack ?? error}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}
