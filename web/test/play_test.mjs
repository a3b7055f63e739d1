// Normal play in the browser: the 4:3 box, the click that starts the music
// (the audio context runs and an analyser on the output hears it within two
// seconds), a canvas that moves, Escape that ends the intro, and a page that
// can play it again.
import assert from 'node:assert/strict';
import { canvasRgb, launch, loudestWithin, options, run, serve } from './browser.mjs';

const { site, chromium } = options();
const server = await serve(site);
const browser = await launch(chromium);
const page = await browser.browser.newPage();
const errors = [];
page.on('pageerror', error => errors.push(String(error)));

async function box() {
  return page.evaluate(() => {
    const r = document.getElementById('view').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
}

async function startPlaying(button) {
  await page.click(button);
  await page.waitForFunction(() => window.heronPage.state === 'playing', { timeout: 10000 });
}

async function escapeEnds() {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.heronPage.state === 'ended', { timeout: 10000 });
  const shown = await page.evaluate(() => ({
    ended: !document.getElementById('ended').hidden,
    text: document.getElementById('ended').textContent,
  }));
  assert.equal(shown.ended, true, 'the page shows that the intro ended');
  assert.match(shown.text, /ended/);
}

await run([
  ['the frame is the largest 4:3 box of the window, centred', async () => {
    await page.setViewport({ width: 800, height: 450 });
    await page.goto(`${server.url}index.html`);
    await page.waitForFunction(() => window.heronPage.state === 'ready', { timeout: 60000 });
    assert.deepEqual(await box(), { x: 100, y: 0, width: 600, height: 450 });
    await page.setViewport({ width: 640, height: 800 });
    // The page lays the frame out again on the resize event that follows.
    await page.waitForFunction(() => document.getElementById('view').getBoundingClientRect().width === 640,
                               { timeout: 5000 }).catch(() => {});
    assert.deepEqual(await box(), { x: 0, y: 160, width: 640, height: 480 });
    const body = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(body, 'rgb(0, 0, 0)');
    await page.setViewport({ width: 800, height: 600 });
  }],
  ['a click starts the music: the audio context runs and the output is not silent within 2 s', async () => {
    await startPlaying('#play');
    const state = await page.evaluate(() => window.heronAudio.context.state);
    assert.equal(state, 'running');
    const started = Date.now();
    const loudest = await loudestWithin(page, 2000);
    console.log(`     context ${state}, sample rate ${await page.evaluate(() => window.heronAudio.context.sampleRate)} Hz,` +
                ` loudest sample ${loudest.toFixed(3)} after ${Date.now() - started} ms`);
    assert.ok(loudest >= 0.01, `the loudest sample within 2 s was ${loudest}`);
  }],
  ['the canvas changes while the intro plays', async () => {
    const first = await canvasRgb(page);
    await new Promise(resolve => setTimeout(resolve, 700));
    const second = await canvasRgb(page);
    assert.equal(first.length, 320 * 200 * 3);
    assert.notDeepEqual(first, second);
  }],
  ['F, Alt+Enter and a double click switch full screen on and off while it plays', async () => {
    const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
    const becomes = value => page.waitForFunction(v => (document.fullscreenElement?.id ?? null) === v,
                                                  { timeout: 5000 }, value);
    await page.keyboard.press('f');
    await becomes('stage');
    await page.keyboard.press('f');
    await becomes(null);
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await becomes('stage');
    await page.click('#view', { count: 2 });
    await becomes(null);
    assert.equal(await fullscreen(), null);
    assert.equal(await page.evaluate(() => window.heronPage.state), 'playing', 'the keys do not end the intro');
  }],
  ['Escape ends the intro, and the page shows that it ended', escapeEnds],
  ['the page plays it again, with music, and Escape ends it again', async () => {
    await startPlaying('#again');
    assert.ok(await loudestWithin(page, 2000) >= 0.01, 'music on the second play');
    await escapeEnds();
    assert.deepEqual(errors, []);
  }],
]);

await browser.close();
await server.close();
