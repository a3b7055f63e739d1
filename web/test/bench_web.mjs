// Drawing speed, native against the browser, in one run on one machine: the
// whole intro at 50 fps on the native headless display with a null sink
// (bench/intro/intro_draw) and in the web build's capture mode in headless
// Chromium (drawMs over the frames after the first). Each side runs five
// times, alternating; the fastest run counts.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { launch, nativeDemo, options, serve } from './browser.mjs';

const { site, native, chromium } = options();
const demo = nativeDemo(native);
const fps = 50;
const runs = 5;

function nativeRun() {
  const out = execFileSync(join(native, 'bench/intro/intro_draw'), ['--fps', String(fps), demo],
                           { encoding: 'utf8' });
  return JSON.parse(out);
}

const server = await serve(site);
const browser = await launch(chromium);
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
const nativeRuns = [], webRuns = [];
for (let i = 0; i < runs; ++i) {
  nativeRuns.push(nativeRun());
  webRuns.push(await webRun());
}
await browser.close();
await server.close();

const n = fastest(nativeRuns), w = fastest(webRuns);
const nativeFps = 1000 / perFrame(n), webFps = 1000 / perFrame(w);
const line = (name, r, f) =>
  console.log(`${name.padEnd(22)} ${String(r.frames).padStart(5)} frames  ${r.drawMs.toFixed(1).padStart(8)} ms` +
              `  ${perFrame(r).toFixed(4)} ms/frame  ${f.toFixed(0).padStart(6)} frames/s`);
console.log(`The intro's drawing at ${fps} fps, fastest of ${runs} runs each:`);
line('native (null sink)', n, nativeFps);
line('web (capture mode)', w, webFps);
console.log(`web / native drawing speed: ${(webFps / nativeFps).toFixed(3)} (target: at least 0.5)`);
