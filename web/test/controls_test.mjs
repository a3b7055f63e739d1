// The controls by keys, mouse and touch, and the evenness of the pixels on
// the screen: focus on Play, Enter or Space starts, Enter plays again, M
// mutes; the on-screen stop, mute and full screen, shown on pointer movement
// or a tap and gone while watching; a hint that fits the device; and at
// 1280 x 720 and 1920 x 1080, device-pixel ratio 1 and 2, every source pixel
// covers the same share of device pixels.
import assert from 'node:assert/strict';
import { launch, options, run, serve } from './browser.mjs';

const { site, chromium } = options();
const server = await serve(site);
const browser = await launch(chromium);

async function withPage(viewport, use) {
  const page = await browser.browser.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(String(error)));
  try {
    await page.setViewport(viewport);
    await page.goto(`${server.url}index.html`);
    await stateIs(page, 'ready');
    await use(page);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
}

const stateIs = (page, state, timeout = 60000) =>
  page.waitForFunction(s => window.heronPage?.state === s, { timeout, polling: 20 }, state);
const focused = page => page.evaluate(() => document.activeElement?.id ?? null);
const controls = page => page.evaluate(() => ({
  shown: !document.getElementById('controls').hidden && !document.getElementById('stage').classList.contains('watching'),
  muted: document.getElementById('mute').getAttribute('aria-pressed') === 'true',
  gain: window.heronAudio.player?.gain.gain.value,
  stop: !document.getElementById('stop').hidden && document.getElementById('stop').textContent === 'Stop',
}));
const watching = page => page.waitForFunction(() => document.getElementById('stage').classList.contains('watching'),
                                              { timeout: 10000, polling: 50 });
const hint = page => page.evaluate(() => document.getElementById('hint').textContent);

await run([
  ['keys: focus on Play, Space starts, M mutes, Escape ends, Enter plays again', () =>
    withPage({ width: 800, height: 600 }, async page => {
      assert.equal(await focused(page), 'play');
      assert.match(await hint(page), /Enter or Space/);
      await page.keyboard.press('Space');
      await stateIs(page, 'playing', 10000);
      await page.keyboard.press('m');
      assert.deepEqual([(await controls(page)).muted, (await controls(page)).gain], [true, 0]);
      await page.keyboard.press('m');
      assert.deepEqual([(await controls(page)).muted, (await controls(page)).gain], [false, 1]);
      await page.keyboard.press('Escape');
      await stateIs(page, 'ended', 10000);
      assert.equal(await focused(page), 'again');
      await page.keyboard.press('Enter');
      await stateIs(page, 'playing', 10000);
      await page.keyboard.press('Escape');
      await stateIs(page, 'ended', 10000);
      // Enter starts with the focus anywhere, and only once.
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press('Enter');
      await stateIs(page, 'playing', 10000);
      await page.keyboard.press('Escape');
      await stateIs(page, 'ended', 10000);
    })],
  ['mouse: the controls show on movement, go while watching, and stop, mute and full screen work', () =>
    withPage({ width: 800, height: 600 }, async page => {
      await page.click('#play');
      await stateIs(page, 'playing', 10000);
      await watching(page);
      assert.equal((await controls(page)).shown, false, 'hidden while watching');
      await page.mouse.move(400, 300);
      await page.mouse.move(410, 310);
      assert.equal((await controls(page)).shown, true, 'shown on pointer movement');
      assert.equal((await controls(page)).stop, true, 'Stop is offered');
      await page.click('#mute');
      assert.equal((await controls(page)).muted, true);
      await page.click('#mute');
      assert.equal((await controls(page)).muted, false);
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', { timeout: 5000 });
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
      await page.click('#stop');
      await stateIs(page, 'ended', 10000);
      assert.equal((await controls(page)).stop, false, 'no Stop after the end');
    })],
  ['touch: the hint names taps; a tap shows the controls and Stop ends the intro', () =>
    withPage({ width: 400, height: 700, hasTouch: true, isMobile: true }, async page => {
      const touchHint = await hint(page);
      assert.match(touchHint, /Tap/);
      assert.doesNotMatch(touchHint, /Escape|Enter/);
      await page.tap('#play');
      await stateIs(page, 'playing', 10000);
      await watching(page);
      assert.equal((await controls(page)).shown, false);
      await page.tap('#view');
      assert.equal((await controls(page)).shown, true, 'a tap shows the controls');
      assert.equal(await page.evaluate(() => window.heronPage.state), 'playing', 'the tap does not stop it');
      // Each control is tapped right after a tap on the picture, so that
      // the controls cannot have gone in between, however slow the machine.
      await page.tap('#mute');
      assert.equal((await controls(page)).muted, true);
      await page.tap('#view');
      await page.tap('#stop');
      await stateIs(page, 'ended', 10000);
      await page.tap('#again');
      await stateIs(page, 'playing', 10000);
      await page.tap('#view');
      await page.tap('#stop');
      await stateIs(page, 'ended', 10000);
    })],
  ...[[1280, 720, 1], [1280, 720, 2], [1920, 1080, 1], [1920, 1080, 2]].map(([width, height, ratio]) =>
    [`${width} x ${height} at device-pixel ratio ${ratio}: every source pixel covers as many device pixels`, () =>
      withPage({ width, height, deviceScaleFactor: ratio }, async page => {
        // Alternate rows, then alternate columns, white on black, drawn
        // into the frame canvas and shown as a frame would be; the share of
        // each white row (column) in device pixels is read back along the
        // middle of the box.
        const spans = await page.evaluate(() => {
          const source = document.getElementById('screen');
          const view = document.getElementById('view');
          const ctx = source.getContext('2d');
          const measure = rows => {
            const image = ctx.createImageData(source.width, source.height);
            for (let y = 0; y < source.height; ++y)
              for (let x = 0; x < source.width; ++x) {
                const on = rows ? y % 2 === 0 : x % 2 === 0;
                image.data.fill(on ? 255 : 0, 4 * (y * source.width + x), 4 * (y * source.width + x) + 3);
                image.data[4 * (y * source.width + x) + 3] = 255;
              }
            ctx.putImageData(image, 0, 0);
            window.dispatchEvent(new Event('resize'));
            const length = rows ? view.height : view.width;
            const line = rows ? view.getContext('2d').getImageData(view.width >> 1, 0, 1, view.height).data
                              : view.getContext('2d').getImageData(0, view.height >> 1, view.width, 1).data;
            const count = rows ? source.height : source.width;
            const share = [];
            // White source pixel i covers device pixels around
            // [i, i + 1) x length / count; one device pixel either side
            // takes in the smoothed edges (its neighbours are black).
            for (let i = 0; i < count; i += 2) {
              const from = Math.max(0, Math.floor(i * length / count) - 1);
              const to = Math.min(length, Math.ceil((i + 1) * length / count) + 1);
              let sum = 0;
              for (let d = from; d < to; ++d)
                sum += line[4 * d] / 255;
              share.push(sum);
            }
            return share;
          };
          const r = view.getBoundingClientRect();
          return { rows: measure(true), columns: measure(false), width: view.width, height: view.height,
                   cssWidth: r.width, cssHeight: r.height, ratio: window.devicePixelRatio };
        });
        assert.equal(spans.ratio, ratio);
        // The canvas has one pixel per device pixel, in the 4:3 box.
        assert.ok(Math.abs(spans.cssWidth * ratio - spans.width) < 0.01, 'one canvas pixel per device pixel');
        assert.ok(Math.abs(spans.cssHeight * ratio - spans.height) < 0.01, 'one canvas pixel per device pixel');
        assert.equal(spans.width, Math.min(width * ratio, Math.floor(height * ratio * 4 / 3)));
        for (const [name, share] of [['rows', spans.rows], ['columns', spans.columns]]) {
          const low = Math.min(...share), high = Math.max(...share);
          console.log(`     ${name}: ${low.toFixed(3)} to ${high.toFixed(3)} device pixels per source pixel`);
          assert.ok(high - low <= 0.5, `${name} range from ${low} to ${high} device pixels`);
        }
      })]),
]);

await browser.close();
await server.close();
