// The web build's figures, in one run on one machine, each beside its
// target:
//   first paint after navigation (the start screen), on loopback;
//   click to first frame (the first frame of the intro on the screen);
//   drawing speed, web against native: the whole intro at 50 fps on the
//     native headless display with a null sink (bench/intro/intro_draw)
//     and in the web build's capture mode in headless Chromium (drawMs over
//     the frames after the first); each side five times, alternating, the
//     fastest run counting;
//   the offset between the music as heard and the picture over one whole
//     play, measured from outside the engine: the player's output is
//     tapped between the player and the speakers (an AudioWorklet that
//     notes the energy of every block and the context time it is heard
//     at, through the output's timestamp), and the frames handed to the
//     canvas are noted with the animation frame that shows them; the
//     onsets heard are set against the cuts of the picture run.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { launch, nativeDemo, options, serve } from './browser.mjs';

const { site, native, chromium } = options();
const demo = nativeDemo(native);
const fps = 50;
const runs = 5;
// --parts paint,click,draw,sync picks figures (all by default).
const partsAt = process.argv.indexOf('--parts');
const parts = new Set((partsAt > 0 ? process.argv[partsAt + 1] : 'paint,click,draw,sync').split(','));

const server = await serve(site);
const browser = await launch(chromium);
const median = list => {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
// The page's state under either name it has had.
const stateIs = (page, state, timeout) =>
  page.waitForFunction(s => (window.heronPage?.state ?? window.heronState) === s ||
                            (s === 'playing' && window.heronState === 'running'),
                       { timeout, polling: 5 }, state);

// Notes every frame handed to the frame canvas after the first click: when,
// how bright (a sparse sample), and the animation frame that shows it.
// Also notes the animation frame that first shows the start screen's title.
function observer() {
  const bench = { clickAt: null, frames: [], taps: [], stamps: [], titleAt: null };
  window.heronBench = bench;
  const look = time => {
    const title = document.querySelector('#start h1');
    if (title && title.getBoundingClientRect().height > 0)
      bench.titleAt = time;
    else
      requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
  document.addEventListener('click', () => { bench.clickAt ??= performance.now(); }, true);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    if (this.canvas.id !== 'screen' || bench.clickAt === null)
      return;
    const d = image.data;
    let sum = 0, n = 0;
    for (let i = 0; i < d.length; i += 4 * 97, ++n)
      sum += d[i] + d[i + 1] + d[i + 2];
    const entry = { at: performance.now(), level: sum / (3 * n), shownAt: null };
    bench.frames.push(entry);
    requestAnimationFrame(time => { entry.shownAt = time; });
  };
}

// Milliseconds from navigation to the frame that shows the start screen.
async function firstPaint() {
  const page = await browser.browser.newPage();
  await page.evaluateOnNewDocument(observer);
  await page.goto(`${server.url}index.html`);
  const paint = await page.waitForFunction(() => window.heronBench.titleAt, { timeout: 120000, polling: 5 });
  const ms = await paint.jsonValue();
  await page.close();
  return ms;
}

async function clickToFirstFrame() {
  const page = await browser.browser.newPage();
  await page.evaluateOnNewDocument(observer);
  await page.goto(`${server.url}index.html`);
  await stateIs(page, 'ready', 120000);
  await page.click('#play');
  await page.waitForFunction(() => window.heronBench.frames[0]?.shownAt != null, { timeout: 60000, polling: 5 });
  const ms = await page.evaluate(() => window.heronBench.frames[0].shownAt - window.heronBench.clickAt);
  await page.keyboard.press('Escape');
  await page.close();
  return ms;
}

// ---- drawing speed ------------------------------------------------------------

function nativeRun() {
  const out = execFileSync(join(native, 'bench/intro/intro_draw'), ['--fps', String(fps), demo],
                           { encoding: 'utf8' });
  return JSON.parse(out);
}
async function webRun() {
  const page = await browser.browser.newPage();
  await page.goto(`${server.url}index.html?capture=${fps}`);
  await page.waitForFunction(() => window.heronCapture?.done, { timeout: 600000, polling: 100 });
  const result = await page.evaluate(() => window.heronCapture);
  await page.close();
  return result;
}
const perFrame = r => r.drawMs / Math.max(r.frames - 1, 1);
const fastest = list => list.reduce((a, b) => (perFrame(b) < perFrame(a) ? b : a));

// ---- music against picture ------------------------------------------------------

const tapSource = `
class Tap extends AudioWorkletProcessor {
  constructor() { super(); this.batch = []; }
  process(inputs, outputs) {
    const channels = inputs[0];
    let energy = 0;
    for (const channel of channels)
      for (let i = 0; i < channel.length; ++i)
        energy += channel[i] * channel[i];
    this.batch.push(currentTime, energy);
    if (this.batch.length >= 64) {
      this.port.postMessage(this.batch);
      this.batch = [];
    }
    return true;
  }
}
registerProcessor('heron-bench-tap', Tap);`;

async function offsetRun() {
  const page = await browser.browser.newPage();
  await page.evaluateOnNewDocument(observer);
  await page.goto(`${server.url}index.html`);
  await stateIs(page, 'ready', 120000);
  await page.click('#play');
  await page.waitForFunction(() => window.heronAudio?.player?.gain, { timeout: 30000, polling: 5 });
  await page.evaluate(async source => {
    const { context, player } = window.heronAudio;
    const bench = window.heronBench;
    await context.audioWorklet.addModule(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
    const tap = new AudioWorkletNode(context, 'heron-bench-tap', { numberOfInputs: 1, numberOfOutputs: 1 });
    tap.port.onmessage = event => bench.taps.push(...event.data);
    const quiet = context.createGain();
    quiet.gain.value = 0;
    player.gain.connect(tap);
    tap.connect(quiet);
    quiet.connect(context.destination);
    // The output's timestamps, to turn context times into the moments heard.
    bench.sampler = setInterval(() => {
      const stamp = context.getOutputTimestamp();
      if (stamp.performanceTime > 0)
        bench.stamps.push(stamp.performanceTime - stamp.contextTime * 1000);
    }, 50);
  }, tapSource);
  await stateIs(page, 'ended', 120000);
  const data = await page.evaluate(() => {
    const bench = window.heronBench;
    clearInterval(bench.sampler);
    return { frames: bench.frames, taps: bench.taps, stamps: bench.stamps, sampleRate: window.heronAudio.context.sampleRate };
  });
  await page.close();
  return analyse(data, reference());
}

// ---- the native reference: which music each cut belongs to ------------------------

// The mean brightness of a PNG written by heron-capture (8-bit RGB or RGBA,
// not interlaced), sampled as the observer samples the canvas.
function pngLevel(file) {
  const png = readFileSync(file);
  let at = 8, width = 0, height = 0, colour = 2;
  const chunks = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('ascii', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      colour = data[9];
    } else if (type === 'IDAT') {
      chunks.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const bpp = colour === 6 ? 4 : 3, stride = width * bpp;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? row[x - bpp] : 0, b = up[x], c = x >= bpp ? up[x - bpp] : 0;
      let v = line[x];
      if (filter === 1)
        v += a;
      else if (filter === 2)
        v += b;
      else if (filter === 3)
        v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[x] = v & 255;
    }
  }
  let sum = 0, n = 0;
  for (let i = 0; i < width * height; i += 97, ++n)
    sum += pixels[i * bpp] + pixels[i * bpp + 1] + pixels[i * bpp + 2];
  return sum / (3 * n);
}

// Energy per millisecond of the music from 16-bit PCM (WAV) or from the
// tap's blocks, on a grid of 1 ms.
function wavEnvelope(file) {
  const wav = readFileSync(file);
  let at = 12, format = null, data = null;
  while (at + 8 <= wav.length) {
    const id = wav.toString('ascii', at, at + 4), length = wav.readUInt32LE(at + 4);
    if (id === 'fmt ')
      format = wav.subarray(at + 8, at + 8 + length);
    if (id === 'data')
      data = wav.subarray(at + 8, at + 8 + length);
    at += 8 + length + (length & 1);
  }
  const channels = format.readUInt16LE(2), rate = format.readUInt32LE(4);
  const frames = data.length / 2 / channels;
  const envelope = new Float64Array(Math.ceil(frames / rate * 1000));
  for (let i = 0; i < frames; ++i)
    for (let c = 0; c < channels; ++c) {
      const s = data.readInt16LE((i * channels + c) * 2) / 32768;
      envelope[Math.floor(i / rate * 1000)] += s * s;
    }
  return envelope;
}

// Onset strength: the rise of the energy over the 20 ms before.
function onsets(envelope) {
  const strength = new Float64Array(envelope.length);
  for (let i = 1; i < envelope.length; ++i) {
    let before = 0;
    for (let k = Math.max(0, i - 20); k < i; ++k)
      before += envelope[k];
    before /= Math.min(20, i);
    strength[i] = Math.max(0, Math.log((envelope[i] + 1e-7) / (before + 1e-7)));
  }
  return strength;
}

// A cut: a frame whose brightness differs from the one before; only those
// of the picture run (28.5 s to 53.7 s) count.
const PictureRun = [28500, 53700];
function cutsOf(frames) {
  const cuts = [];
  for (let i = 1; i < frames.length; ++i)
    if (Math.abs(frames[i].level - frames[i - 1].level) >= 20)
      cuts.push(frames[i].at);
  return cuts;
}

// The native capture at 200 fps with its music: the cuts in music time and
// the music's onsets, the intro's clock being the music's by construction.
function reference() {
  const out = mkdtempSync(join(tmpdir(), 'heron-bench-'));
  try {
    execFileSync(join(native, 'tools/capture/heron-capture'),
                 ['--fps', '200', '--until', String(PictureRun[1] + 300), '--quiet', '--jobs', '4', '--out', out,
                  demo], { stdio: 'pipe' });
    const frames = readdirSync(out).filter(name => /^frame_\d+\.png$/.test(name)).sort()
      .map(name => ({ at: Number(name.match(/\d+/)[0]) * 5, level: pngLevel(join(out, name)) }));
    const cuts = cutsOf(frames).filter(t => t > PictureRun[0] && t < PictureRun[1]);
    return { cuts, onsets: onsets(wavEnvelope(join(out, 'music.wav'))) };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// The web play against the reference: the tapped music is lined up with the
// native music (the lag of the best match of their onsets over the whole
// play, which no beat can mistake), which says when each music position was
// heard; each cut of the web picture is set against the moment its music was
// heard.
function analyse({ frames, taps, stamps }, ref) {
  const shift = median(stamps); // performance ms = context s x 1000 + shift
  const first = taps.findIndex((_, i) => i % 2 === 1 && taps[i] > 1e-6) - 1;
  const start = taps[first] * 1000 + shift;
  const envelope = new Float64Array(ref.onsets.length + 2000);
  for (let i = first; i < taps.length; i += 2) {
    const t = Math.floor(taps[i] * 1000 + shift - start + 1000);
    if (t >= 0 && t < envelope.length)
      envelope[t] += taps[i + 1];
  }
  const heard = onsets(envelope);
  // heard[t - start + 1000] is the music heard at performance time t; the
  // native music's position m is heard at start + lag + m.
  let bestLag = 0, best = -1;
  for (let lag = -1000; lag <= 1000; ++lag) {
    let sum = 0;
    for (let m = 0; m < ref.onsets.length; m += 1) {
      const at = m + lag + 1000;
      if (at >= 0 && at < heard.length)
        sum += ref.onsets[m] * heard[at];
    }
    if (sum > best) {
      best = sum;
      bestLag = lag;
    }
  }
  const musicAt = m => start + bestLag + m; // performance ms when music position m is heard
  const webCuts = cutsOf(frames.filter(f => f.shownAt !== null).map(f => ({ at: f.shownAt, level: f.level })));
  const offsets = [];
  for (const cut of ref.cuts) {
    const due = musicAt(cut);
    let nearest = null;
    for (const shown of webCuts)
      if (nearest === null || Math.abs(shown - due) < Math.abs(nearest - due))
        nearest = shown;
    if (nearest !== null && Math.abs(nearest - due) < 1000)
      offsets.push(nearest - due);
  }
  return { cuts: ref.cuts.length, matched: offsets.length, median: offsets.length ? median(offsets) : NaN,
           spread: offsets.length ? [Math.min(...offsets), Math.max(...offsets)] : [NaN, NaN] };
}

// ---- one run ----------------------------------------------------------------------

const paints = [], clicks = [], nativeRuns = [], webRuns = [];
let sync = null;
if (parts.has('paint'))
  for (let i = 0; i < runs; ++i)
    paints.push(await firstPaint());
if (parts.has('click'))
  for (let i = 0; i < 3; ++i)
    clicks.push(await clickToFirstFrame());
if (parts.has('draw'))
  for (let i = 0; i < runs; ++i) {
    nativeRuns.push(nativeRun());
    webRuns.push(await webRun());
  }
if (parts.has('sync'))
  sync = await offsetRun();
await browser.close();
await server.close();

if (paints.length)
  console.log(`first paint of the start screen after navigation: ${median(paints).toFixed(0)} ms, median of ${runs} ` +
              `(${paints.map(ms => ms.toFixed(0)).join(', ')}; target: at most 300 ms on loopback)`);
if (clicks.length)
  console.log(`click to first frame: ${median(clicks).toFixed(0)} ms, median of 3 (${clicks.map(ms => ms.toFixed(0)).join(', ')})`);
if (webRuns.length) {
  const n = fastest(nativeRuns), w = fastest(webRuns);
  const nativeFps = 1000 / perFrame(n), webFps = 1000 / perFrame(w);
  const line = (name, r, f) =>
    console.log(`${name.padEnd(22)} ${String(r.frames).padStart(5)} frames  ${r.drawMs.toFixed(1).padStart(8)} ms` +
                `  ${perFrame(r).toFixed(4)} ms/frame  ${f.toFixed(0).padStart(6)} frames/s`);
  console.log(`The intro's drawing at ${fps} fps, fastest of ${runs} runs each:`);
  line('native (null sink)', n, nativeFps);
  line('web (capture mode)', w, webFps);
  console.log(`web / native drawing speed: ${(webFps / nativeFps).toFixed(3)} (target: at least 0.75)`);
}
if (sync)
  console.log(`picture after music, median over ${sync.matched} of ${sync.cuts} cuts of the picture run: ` +
              `${sync.median.toFixed(1)} ms (from ${sync.spread[0].toFixed(1)} to ${sync.spread[1].toFixed(1)}; ` +
              'target: at most 15 ms either way)');
