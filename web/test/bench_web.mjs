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
import { join } from 'node:path';
import { launch, options, serve } from './browser.mjs';

const { site, native, chromium } = options();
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
  const out = execFileSync(join(native, 'bench/intro/intro_draw'), ['--fps', String(fps), join(site, 'demo')],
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
  return analyse(data);
}

function analyse({ frames, taps, stamps, sampleRate }) {
  const shift = median(stamps); // performance ms = context s x 1000 + shift
  const blockMs = 128 / sampleRate * 1000;
  const heard = [], energy = [];
  for (let i = 0; i < taps.length; i += 2) {
    heard.push(taps[i] * 1000 + shift);
    energy.push(taps[i + 1]);
  }
  const start = heard[energy.findIndex(e => e > 1e-6)];
  // Onset strength: the rise of the block's energy over the blocks before.
  const strength = energy.map((e, i) => {
    let before = 0;
    for (let k = Math.max(0, i - 8); k < i; ++k)
      before += energy[k];
    before /= Math.max(1, Math.min(8, i));
    return Math.max(0, Math.log((e + 1e-9) / (before + 1e-9)));
  });
  // Cuts of the picture run (28.5 s to 53.7 s of music): a frame whose
  // brightness differs from the one before.
  const cuts = [];
  for (let i = 1; i < frames.length; ++i) {
    const f = frames[i];
    if (f.shownAt === null || Math.abs(f.level - frames[i - 1].level) < 20)
      continue;
    if (f.shownAt > start + 28500 && f.shownAt < start + 53700)
      cuts.push(f.shownAt);
  }
  const window = 250;
  const bins = Math.ceil(2 * window / blockMs);
  const profile = new Array(bins).fill(0);
  const indexAt = time => {
    let lo = 0, hi = heard.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (heard[mid] < time)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  for (const cut of cuts)
    for (let i = indexAt(cut - window); i < heard.length && heard[i] < cut + window; ++i)
      profile[Math.min(bins - 1, Math.floor((cut - heard[i] + window) / blockMs))] += strength[i];
  // The typical lag (picture after music) is the peak of the summed
  // onsets; each cut's own lag is its strongest onset near that peak.
  const peak = profile.indexOf(Math.max(...profile)) * blockMs - window;
  const offsets = [];
  for (const cut of cuts) {
    let best = -1, bestAt = null;
    for (let i = indexAt(cut - peak - 40); i < heard.length && heard[i] < cut - peak + 40; ++i)
      if (strength[i] > best) {
        best = strength[i];
        bestAt = heard[i];
      }
    if (bestAt !== null && best > 0.5)
      offsets.push(cut - bestAt);
  }
  return { cuts: cuts.length, matched: offsets.length, median: offsets.length ? median(offsets) : NaN, peak };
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
              `${sync.median.toFixed(1)} ms (summed onsets peak at ${sync.peak.toFixed(1)} ms; target: at most 15 ms either way)`);
