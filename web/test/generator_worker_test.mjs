// The demo generator as a page runs it (generateDemo of demo_generator.js, in
// a module Web Worker, in headless Chromium): every file with the checksum
// recorded for the native generator (tests/demo/checksums.inc), the caller's
// curve left as it was, the same files when handed the .wasm bytes, and a
// site without heron-assets.wasm refused with an error that names it.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launch, options, run, serve } from './browser.mjs';

const { site, chromium } = options();
const args = process.argv.slice(2);
const at = args.indexOf('--checksums');
const checksums = resolve(at >= 0 && at + 1 < args.length ? args[at + 1] : 'tests/demo/checksums.inc');
const recorded = Object.fromEntries([...readFileSync(checksums, 'utf8')
  .matchAll(/\{"([^"]+)",\s*0x([0-9a-fA-F]{16})ull\}/g)].map(([, name, hash]) => [name, hash]));
assert.ok(Object.keys(recorded).length > 0, `no checksums in ${checksums}`);

const server = await serve(site);
const browser = await launch(chromium);

// Runs generateDemo in a page of the site at `url` (a page of the site that
// starts nothing itself) and returns the FNV-1a 64 of every file, or the
// error's message.
async function generateIn(url, { handWasm = false } = {}) {
  const page = await browser.browser.newPage();
  try {
    await page.goto(`${url}licenses/chiptune3.txt`);
    return await page.evaluate(async handWasm => {
      const fnv1a = bytes => {
        let h = 0xCBF29CE484222325n;
        for (const b of bytes)
          h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001B3n);
        return h.toString(16).padStart(16, '0');
      };
      const { curveUrl, generatorWasmUrl, generateDemo } = await import(new URL('../demo_generator.js', location.href));
      const curve = new Uint8Array(await (await fetch(curveUrl)).arrayBuffer());
      const curveBefore = curve.length;
      const options = handWasm ? { wasmBinary: new Uint8Array(await (await fetch(generatorWasmUrl)).arrayBuffer()) } : {};
      try {
        const files = await generateDemo(curve, options);
        const hashes = {};
        for (const [name, bytes] of files)
          hashes[name] = fnv1a(bytes);
        return { hashes, curveKept: curve.length === curveBefore && curveBefore > 0,
                 wasmKept: !handWasm || options.wasmBinary.length > 0 };
      } catch (error) {
        return { error: String(error?.message ?? error) };
      }
    }, handWasm);
  } finally {
    await page.close();
  }
}

const checks = [
  ['in a Web Worker it makes every file with its recorded checksum, the curve left to the caller', async () => {
    const result = await generateIn(server.url);
    assert.equal(result.error, undefined);
    assert.deepEqual(result.hashes, recorded);
    assert.ok(result.curveKept, 'the caller\'s curve was detached');
  }],
  ['handed the .wasm bytes, it makes the same files', async () => {
    const result = await generateIn(server.url, { handWasm: true });
    assert.equal(result.error, undefined);
    assert.deepEqual(result.hashes, recorded);
    assert.ok(result.wasmKept, 'the caller\'s .wasm bytes were detached');
  }],
  ['without heron-assets.wasm it fails naming the file', async () => {
    const copy = mkdtempSync(join(tmpdir(), 'heron-site-'));
    try {
      cpSync(site, copy, { recursive: true });
      unlinkSync(join(copy, 'heron-assets.wasm'));
      const other = await serve(copy);
      try {
        const result = await generateIn(other.url);
        assert.match(result.error ?? '', /heron-assets\.wasm/);
      } finally {
        await other.close();
      }
    } finally {
      rmSync(copy, { recursive: true, force: true });
    }
  }],
];

try {
  await run(checks);
} finally {
  await browser.close();
  await server.close();
}
