// The demo generator the page runs (heron-assets compiled to WebAssembly,
// through web/demo_generator.js) writes every file of the demo with the
// checksum tests/demo/checksums.inc records for the native generator, and
// the very bytes the native heron-assets writes. (Under node it is handed
// its .wasm bytes, as a page may hand them: emscripten 3.1.6 fetches the
// .wasm with fetch() wherever fetch exists, which node's cannot do for a
// file; in the page the module fetches it itself, and the browser tests
// play the demo it makes there.)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const args = process.argv.slice(2);
const value = name => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : '';
};
const generatorJs = resolve(value('--generator') || 'build-web/heron-assets.js');
const checksums = resolve(value('--checksums') || 'tests/demo/checksums.inc');
const native = resolve(value('--native') || 'build');
const here = dirname(fileURLToPath(import.meta.url));

const { runDemoGenerator, curveFile } = await import(pathToFileURL(join(here, '..', 'demo_generator.js')).href);
// Emscripten 3.1.6's ES module reaches node's fs and path through require and
// __dirname, which an ES module does not have: give it both.
globalThis.require = createRequire(generatorJs);
globalThis.__dirname = dirname(generatorJs);
const { default: createHeronAssets } = await import(pathToFileURL(generatorJs).href);

// FNV-1a 64, as the native test computes it.
function fnv1a(bytes) {
  let h = 0xCBF29CE484222325n;
  for (const b of bytes)
    h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001B3n);
  return h;
}

function recordedChecksums() {
  const recorded = new Map();
  for (const [, name, hash] of readFileSync(checksums, 'utf8').matchAll(/\{"([^"]+)",\s*0x([0-9a-fA-F]{16})ull\}/g))
    recorded.set(name, BigInt(`0x${hash}`));
  assert.ok(recorded.size > 0, `no checksums in ${checksums}`);
  return recorded;
}

// The demo as the native heron-assets writes it.
function nativeDemo() {
  const folder = mkdtempSync(join(tmpdir(), 'heron-native-demo-'));
  try {
    execFileSync(join(native, 'tools/assets/heron-assets'), [folder], { stdio: 'pipe' });
    return new Map(readdirSync(folder).map(name => [name, new Uint8Array(readFileSync(join(folder, name)))]));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i)
    if (a[i] !== b[i])
      return i;
  return n;
}

const reference = nativeDemo();
const curve = reference.get(curveFile);
const wasmBinary = new Uint8Array(readFileSync(generatorJs.replace(/\.js$/, '.wasm')));
const files = await runDemoGenerator(createHeronAssets, curve, { wasmBinary });

const checks = [
  ['every file has the checksum recorded for the native generator', () => {
    const recorded = recordedChecksums();
    assert.deepEqual([...files.keys()].sort(), [...recorded.keys()].sort());
    const wrong = [...files].filter(([name, bytes]) => fnv1a(bytes) !== recorded.get(name))
      .map(([name, bytes]) => `${name} 0x${fnv1a(bytes).toString(16).padStart(16, '0')}`);
    assert.deepEqual(wrong, [], 'files whose checksum differs');
  }],
  ['every file has the native heron-assets\' bytes', () => {
    assert.deepEqual([...files.keys()].sort(), [...reference.keys()].sort());
    for (const [name, bytes] of files) {
      const expected = reference.get(name);
      const at = firstDifference(bytes, expected);
      assert.ok(bytes.length === expected.length && at === bytes.length,
                `${name}: ${bytes.length} bytes against ${expected.length}, first difference at byte ${at}`);
    }
  }],
  ['a second run in a fresh instance gives the same files', async () => {
    const again = await runDemoGenerator(createHeronAssets, curve, { wasmBinary });
    assert.deepEqual([...again.keys()], [...files.keys()]);
    for (const [name, bytes] of again)
      assert.ok(firstDifference(bytes, files.get(name)) === bytes.length, name);
  }],
];

let failed = 0;
for (const [name, check] of checks) {
  const started = Date.now();
  try {
    await check();
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    ++failed;
    console.log(`FAIL ${name}: ${error.stack ?? error}`);
  }
}
console.log(`${checks.length - failed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
