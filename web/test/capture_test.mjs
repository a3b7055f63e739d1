// Capture mode draws exactly what the native capture draws: the canvas after
// index.html?capture=50&until=MS equals the last frame of
// heron-capture --fps 50 --until MS, pixel for pixel, in every phase of the
// timeline; and a demo without its "logo" picture ends in the message box.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { canvasRgb, launch, nativeDemo, nativeFrame, options, run, serve } from './browser.mjs';

const { site, native, chromium } = options();
const demo = nativeDemo(native);
const fps = 50;
// One time in each phase: the scene fading in, the credits, the title, the
// picture run, the closing picture.
const phases = [3000, 15000, 28000, 40000, 56000];

const server = await serve(site);
const browser = await launch(chromium);

async function capture(url, until) {
  const page = await browser.browser.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(String(error)));
  await page.goto(`${url}index.html?capture=${fps}&until=${until}`);
  await page.waitForFunction(() => window.heronCapture?.done || window.heronMessages?.length,
                             { timeout: 300000, polling: 50 });
  const result = await page.evaluate(() => ({ capture: window.heronCapture, messages: window.heronMessages }));
  assert.deepEqual(errors, []);
  return { page, ...result };
}

function differingPixels(a, b) {
  let differing = 0;
  for (let i = 0; i < a.length; i += 3)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2])
      ++differing;
  return differing;
}

const checks = phases.map(until => [`the canvas at ${until} ms equals the native capture's last frame`, async () => {
  const { page, capture: result, messages } = await capture(server.url, until);
  try {
    assert.deepEqual(messages, []);
    const expected = nativeFrame(native, demo, fps, until);
    assert.equal(result.frames, expected.count, 'frames presented');
    assert.equal(result.time, (expected.count - 1) * 1000 / fps, 'time of the last frame');
    assert.ok(result.drawMs > 0, 'drawing time measured');
    const pixels = await canvasRgb(page);
    assert.equal(pixels.length, 320 * 200 * 3);
    const differing = differingPixels(pixels, expected.rgb);
    console.log(`     ${until} ms: frame ${result.frames}, ${differing} of 64000 pixels differ, ` +
                `${(result.drawMs / Math.max(result.frames - 1, 1)).toFixed(3)} ms per frame`);
    assert.equal(differing, 0, `${differing} pixels differ from the native frame`);
  } finally {
    await page.close();
  }
}]);

checks.push(['a demo without "logo" shows the message box with the lookup failure', async () => {
  const copy = mkdtempSync(join(tmpdir(), 'heron-site-'));
  try {
    cpSync(site, copy, { recursive: true });
    // The generator's module wrapped so that the demo it gives has no logo.
    renameSync(join(copy, 'demo_generator.js'), join(copy, 'demo_generator_made.js'));
    writeFileSync(join(copy, 'demo_generator.js'), `
export * from './demo_generator_made.js';
import { generateDemo as made } from './demo_generator_made.js';
export async function generateDemo(...args) {
  const files = await made(...args);
  for (const name of [...files.keys()])
    if (/^logo\\./i.test(name))
      files.delete(name);
  return files;
}
`);
    const other = await serve(copy);
    try {
      const { page, messages } = await capture(other.url, 3000);
      try {
        assert.equal(messages.length, 1);
        assert.equal(messages[0].caption, 'Exception');
        assert.match(messages[0].text, /FileManager: File: logo\.\* not found/);
        const shown = await page.evaluate(() => ({
          visible: !document.getElementById('message').hidden,
          caption: document.getElementById('message-caption').textContent,
          text: document.getElementById('message-text').textContent,
        }));
        assert.equal(shown.visible, true);
        assert.equal(shown.caption, 'Exception');
        assert.match(shown.text, /FileManager: File: logo\.\* not found/);
        // OK ends the run; the page says so.
        await page.click('#message-ok');
        await page.waitForFunction(() => window.heronPage.state === 'ended', { timeout: 10000 });
      } finally {
        await page.close();
      }
    } finally {
      await other.close();
    }
  } finally {
    rmSync(copy, { recursive: true, force: true });
  }
}]);

try {
  await run(checks);
} finally {
  await browser.close();
  await server.close();
}
