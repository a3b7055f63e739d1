// Loading over a slow or broken link: the start screen is painted while
// every large response is held back, with its progress in bytes; a held
// music player keeps Play disabled (and the play that follows has sound); a
// missing or damaged file is named and Retry fetches it; a music player
// that cannot start is said so and offers Play without sound; opened from
// file:// the page says how to serve it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { canvasRgb, launch, loudestWithin, options, run, serve } from './browser.mjs';

const { site, chromium } = options();
const browser = await launch(chromium);
const LargeBytes = 100 * 1024;
const playerPath = 'chiptune3/libopenmpt.worklet.js';

async function withPage(url, use) {
  const page = await browser.browser.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(String(error)));
  try {
    await page.goto(url);
    await use(page);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
}

const status = page => page.evaluate(() => ({ ...window.heronPage }));
const stateIs = (page, state, timeout = 60000) =>
  page.waitForFunction(s => window.heronPage?.state === s, { timeout, polling: 20 }, state);

// Play starts the intro with its music heard, and Escape ends it.
async function playsWithSoundAndEnds(page) {
  await page.click('#play');
  await stateIs(page, 'playing', 10000);
  const loudest = await loudestWithin(page, 2000);
  assert.ok(loudest >= 0.01, `the loudest sample within 2 s was ${loudest}`);
  await page.keyboard.press('Escape');
  await stateIs(page, 'ended', 10000);
}

const problem = page => page.evaluate(() => ({
  shown: !document.getElementById('problem').hidden,
  text: document.getElementById('problem-text').textContent,
  retry: !document.getElementById('retry').hidden,
  silent: !document.getElementById('silent').hidden,
}));

// Serves the site with `name` answered by `replacement` until it is put
// right, the manifests as they are.
async function brokenSite(name, replacement) {
  let broken = true;
  const server = await serve(site, { replace: path => (broken && path === name ? replacement : null) });
  return { server, mend() { broken = false; } };
}

async function failsAndRetries(name, replacement, expected) {
  const { server, mend } = await brokenSite(name, replacement);
  try {
    await withPage(`${server.url}index.html`, async page => {
      await stateIs(page, 'error');
      const shown = await problem(page);
      assert.equal(shown.shown, true);
      assert.ok(shown.text.includes(name), `the message names ${name}: ${shown.text}`);
      assert.match(shown.text, expected);
      assert.equal(shown.retry, true, 'Retry is offered');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'retry');
      mend();
      const before = server.requests.filter(path => path !== name).length;
      await page.click('#retry');
      await stateIs(page, 'ready');
      // Of the large files, only the failed one was fetched again.
      const manifest = JSON.parse(readFileSync(join(site, 'heron.json'), 'utf8'));
      const large = [manifest.engine, ...manifest.player, ...manifest.demo].map(part => part.path);
      assert.deepEqual(server.requests.slice(before + 1).filter(path => path !== name && large.includes(path)), []);
      assert.equal(await page.evaluate(() => document.getElementById('problem').hidden), true);
    });
  } finally {
    await server.close();
  }
}

await run([
  ['the start screen is painted with its progress while every response above 100 KB is held', async () => {
    const server = await serve(site, { hold: (path, bytes) => bytes > LargeBytes });
    try {
      await withPage(`${server.url}index.html`, async page => {
        await page.waitForFunction(() => window.heronPage?.loadedBytes > 0 &&
                                     performance.getEntriesByType('paint').some(p => p.name === 'first-contentful-paint'),
                                   { timeout: 30000, polling: 20 });
        const shown = await page.evaluate(() => {
          const start = document.getElementById('start');
          const r = start.getBoundingClientRect();
          return {
            ...window.heronPage,
            visible: !start.hidden && r.width > 0 && r.height > 0,
            title: start.querySelector('h1').textContent,
            playDisabled: document.getElementById('play').disabled,
            bar: { value: document.getElementById('progress').value, max: document.getElementById('progress').max },
            text: document.getElementById('progress-text').textContent,
          };
        });
        assert.equal(shown.state, 'loading');
        assert.equal(shown.visible, true);
        assert.equal(shown.title, 'Brakel QVRT Fast Intro');
        assert.equal(shown.playDisabled, true);
        assert.ok(shown.loadedBytes > 0 && shown.loadedBytes < shown.totalBytes,
                  `0 < ${shown.loadedBytes} < ${shown.totalBytes}`);
        assert.ok(server.held > 0, 'large responses are held');
        assert.equal(shown.bar.max, shown.totalBytes);
        assert.match(shown.text, / of .* MB/);
        console.log(`     ${server.held} responses held; ${shown.loadedBytes} of ${shown.totalBytes} bytes, "${shown.text}"`);
        server.release();
        await stateIs(page, 'ready');
        const after = await status(page);
        assert.equal(after.loadedBytes, after.totalBytes);
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'play', 'Play has the focus');
      });
    } finally {
      await server.close();
    }
  }],
  ['progress moves over a slow link', async () => {
    const server = await serve(site, { rate: 4 * 1024 * 1024 });
    try {
      await withPage(`${server.url}index.html`, async page => {
        const seen = await page.evaluate(async () => {
          const values = new Set();
          while (window.heronPage.state === 'loading') {
            values.add(window.heronPage.loadedBytes);
            await new Promise(resolve => setTimeout(resolve, 10));
          }
          return { count: values.size, state: window.heronPage.state };
        });
        assert.equal(seen.state, 'ready');
        assert.ok(seen.count >= 5, `progress took ${seen.count} values`);
      });
    } finally {
      await server.close();
    }
  }],
  ['a held music player keeps Play disabled, and the play after it arrives has sound', async () => {
    const server = await serve(site, { hold: path => path === playerPath });
    try {
      await withPage(`${server.url}index.html`, async page => {
        const playerBytes = JSON.parse(readFileSync(join(site, 'heron.json'), 'utf8')).player[1].size;
        // Everything else has arrived.
        await page.waitForFunction(n => window.heronPage.totalBytes > 0 &&
                                     window.heronPage.loadedBytes === window.heronPage.totalBytes - n,
                                   { timeout: 60000, polling: 20 }, playerBytes);
        await new Promise(resolve => setTimeout(resolve, 1000));
        assert.equal((await status(page)).state, 'loading');
        assert.equal(await page.evaluate(() => document.getElementById('play').disabled), true);
        await page.click('#play').catch(() => {});
        assert.equal((await status(page)).state, 'loading', 'a click on the disabled Play starts nothing');
        server.release();
        await stateIs(page, 'ready');
        await playsWithSoundAndEnds(page);
      });
    } finally {
      await server.close();
    }
  }],
  ['with an audio context that starts suspended, the player is ready before the click and the click is heard', async () => {
    // As browsers that allow sound only after a gesture: every audio
    // context starts suspended.
    const server = await serve(site);
    const page = await browser.browser.newPage();
    try {
      await page.evaluateOnNewDocument(() => {
        const Real = window.AudioContext;
        window.AudioContext = class extends Real {
          constructor(options) {
            super(options);
            this.suspend();
          }
        };
      });
      await page.goto(`${server.url}index.html`);
      await stateIs(page, 'ready');
      assert.equal(await page.evaluate(() => window.heronAudio.context.state), 'suspended');
      await playsWithSoundAndEnds(page);
    } finally {
      await page.close();
      await server.close();
    }
  }],
  ['a missing file is named and Retry fetches it', () =>
    failsAndRetries('demo/efectos.tcv', { status: 404 }, /could not be loaded \(HTTP 404/)],
  ['a damaged file is named and Retry fetches it', () => {
    const bytes = readFileSync(join(site, 'heron-assets.wasm'));
    bytes[bytes.length >> 1] ^= 0x40;
    return failsAndRetries('heron-assets.wasm', { bytes }, /damaged: its checksum does not match/);
  }],
  ['a cut-off file is named as damaged', () => {
    const bytes = readFileSync(join(site, 'intro.js')).subarray(0, 1000);
    return failsAndRetries('intro.js', { bytes }, /damaged: 1000 bytes instead of/);
  }],
  ['a manifest that names a file outside the site is refused', async () => {
    const manifest = JSON.parse(readFileSync(join(site, 'heron.json'), 'utf8'));
    for (const path of ['//127.0.0.1:9/intro.js', 'http://127.0.0.1:9/intro.js', '../intro.js', '/intro.js']) {
      const changed = { ...manifest, engine: { ...manifest.engine, path } };
      const server = await serve(site, {
        replace: name => (name === 'heron.json' ? { bytes: Buffer.from(JSON.stringify(changed)) } : null),
      });
      try {
        await withPage(`${server.url}index.html`, async page => {
          await stateIs(page, 'error');
          assert.match((await problem(page)).text, /heron\.json could not be loaded \(damaged: no valid entry for the intro\)/,
                       path);
          assert.ok(!server.requests.includes('intro.js'), path);
        });
      } finally {
        await server.close();
      }
    }
  }],
  ['a music player that cannot start is said so; Play without sound plays in silence', async () => {
    // A worklet that will not load, under a manifest that vouches for it.
    const broken = Buffer.from('this is not a module (');
    const manifest = JSON.parse(readFileSync(join(site, 'heron.json'), 'utf8'));
    const { crc32 } = await import('../crc32.js');
    manifest.player[1] = { path: playerPath, size: broken.length, crc32: crc32(broken) };
    const server = await serve(site, {
      replace: path => (path === playerPath ? { bytes: broken }
                        : path === 'heron.json' ? { bytes: Buffer.from(JSON.stringify(manifest)) } : null),
    });
    try {
      await withPage(`${server.url}index.html`, async page => {
        await stateIs(page, 'error');
        const shown = await problem(page);
        assert.match(shown.text, /The music player could not start/);
        assert.equal(shown.retry, true);
        assert.equal(shown.silent, true);
        await page.click('#silent');
        await stateIs(page, 'ready');
        await page.click('#play');
        await stateIs(page, 'playing', 10000);
        const first = await canvasRgb(page);
        await new Promise(resolve => setTimeout(resolve, 700));
        assert.notDeepEqual(await canvasRgb(page), first, 'the picture moves');
        assert.equal(await page.evaluate(() => window.heronAudio.player), null, 'no player');
        await page.keyboard.press('Escape');
        await stateIs(page, 'ended', 10000);
      });
    } finally {
      await server.close();
    }
  }],
  ['a music player that failed to start once starts on Retry, with sound', async () => {
    const server = await serve(site);
    const page = await browser.browser.newPage();
    try {
      // The first worklet the page adds is refused, as by a browser short
      // of audio resources.
      await page.evaluateOnNewDocument(() => {
        const add = AudioWorklet.prototype.addModule;
        let refused = false;
        AudioWorklet.prototype.addModule = function (...args) {
          if (!refused) {
            refused = true;
            return Promise.reject(new Error('refused for the test'));
          }
          return add.apply(this, args);
        };
      });
      await page.goto(`${server.url}index.html`);
      await stateIs(page, 'error');
      const shown = await problem(page);
      assert.match(shown.text, /The music player could not start: refused for the test/);
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'retry');
      await page.click('#retry');
      await stateIs(page, 'ready');
      await playsWithSoundAndEnds(page);
    } finally {
      await page.close();
      await server.close();
    }
  }],
  ['opened from file://, the page says to serve it with make serve-web', async () => {
    await withPage(pathToFileURL(join(site, 'index.html')).href, async page => {
      await stateIs(page, 'error', 10000);
      const shown = await problem(page);
      assert.equal(shown.shown, true);
      assert.match(shown.text, /make serve-web/);
      assert.match(shown.text, /web server/);
    });
  }],
]);

await browser.close();
