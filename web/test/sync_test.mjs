// The picture follows the music after the tab has been frozen for 5 s (as
// a browser freezes a background tab: the audio output stops with it): the
// intro ends when 58 s of music have been heard, not 58 s after the click.
import assert from 'node:assert/strict';
import { launch, options, run, serve } from './browser.mjs';

const { site, chromium } = options();
const server = await serve(site);
const browser = await launch(chromium);
const IntroEndSeconds = 58;

await run([
  ['after a 5 s freeze the intro ends with 58 s of music heard', async () => {
    const page = await browser.browser.newPage();
    try {
      await page.setViewport({ width: 800, height: 600 });
      await page.goto(`${server.url}index.html`);
      await page.waitForFunction(() => window.heronPage?.state === 'ready', { timeout: 60000 });
      await page.click('#play');
      await page.waitForFunction(() => window.heronAudio.player?.startTime != null, { timeout: 10000, polling: 10 });
      const started = Date.now();
      await new Promise(resolve => setTimeout(resolve, 2000));
      const cdp = await page.createCDPSession();
      await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
      await new Promise(resolve => setTimeout(resolve, 5000));
      await cdp.send('Page.setWebLifecycleState', { state: 'active' });
      // Headless Chromium gives a thawed page no animation frames until its
      // view changes, as a tab brought back to the front does.
      await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
      await page.setViewport({ width: 801, height: 600 });
      await page.setViewport({ width: 800, height: 600 });
      // The audio context's time, which stood still with the output, at the
      // moment the intro ends, counted from the music's first block.
      await page.evaluate(() => {
        const start = window.heronAudio.player.startTime;
        const watch = () => {
          if (window.heronPage.state !== 'playing')
            window.heronHeardAtEnd = window.heronAudio.context.currentTime - start;
          else
            setTimeout(watch, 5);
        };
        watch();
      });
      const heard = await (await page.waitForFunction(() => window.heronHeardAtEnd, { timeout: 120000, polling: 50 }))
        .jsonValue();
      const wall = (Date.now() - started) / 1000;
      console.log(`     ended after ${heard.toFixed(3)} s of music, ${wall.toFixed(1)} s after the music began`);
      assert.ok(wall >= IntroEndSeconds + 4, `the freeze held the music back (${wall} s)`);
      assert.ok(Math.abs(heard - IntroEndSeconds) < 0.5, `${heard} s of music heard at the end`);
    } finally {
      await page.close();
    }
  }],
]);

await browser.close();
await server.close();
