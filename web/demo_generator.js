// The demo made in the page: heron-assets compiled to WebAssembly
// (heron-assets.js and heron-assets.wasm) writes every file of the demo, the
// same bytes as the native build, from the one file it cannot make itself,
// the picture-run curve (demo/efectos.tcv), which the site carries.
//
//   const curve = new Uint8Array(await (await fetch('demo/efectos.tcv')).arrayBuffer());
//   const files = await generateDemo(curve);   // Map: file name -> Uint8Array
//
// generateDemo runs the generator in a module Web Worker, so the page stays
// responsive; runDemoGenerator runs it in the calling thread (the worker and
// node use it).

// The file the generator is given rather than makes, and where the site
// keeps it.
export const curveFile = 'efectos.tcv';
export const curveUrl = new URL(`demo/${curveFile}`, import.meta.url).href;
// The generator's code, for a page that fetches it itself (to count its
// bytes) and hands it over as wasmBinary.
export const generatorWasmUrl = new URL('heron-assets.wasm', import.meta.url).href;

function asBytes(data, what) {
  if (data instanceof Uint8Array)
    return data;
  if (data instanceof ArrayBuffer)
    return new Uint8Array(data);
  throw new TypeError(`demo generator: ${what} must be a Uint8Array or an ArrayBuffer`);
}

// createHeronAssets: the default export of heron-assets.js. curve: the bytes
// of efectos.tcv. wasmBinary (optional): the bytes of heron-assets.wasm,
// else the module fetches it beside heron-assets.js. Resolves to a Map from
// file name to its bytes, in the order the generator made them.
export async function runDemoGenerator(createHeronAssets, curve, { wasmBinary } = {}) {
  curve = asBytes(curve, 'the curve');
  const errors = [];
  const options = { print: () => {}, printErr: text => errors.push(text) };
  if (wasmBinary !== undefined)
    options.wasmBinary = asBytes(wasmBinary, 'wasmBinary');
  let generator;
  try {
    generator = await createHeronAssets(options);
  } catch (error) {
    throw new Error(`demo generator: cannot start heron-assets.wasm (${String(error?.message ?? error)})`);
  }
  const at = generator._malloc(Math.max(1, curve.length));
  if (!at)
    throw new Error('demo generator: Not enough memory');
  generator.HEAPU8.set(curve, at);
  let count;
  try {
    count = generator._heron_assets_build(at, curve.length);
  } catch (error) {
    // The generator catches nothing itself: what it throws lands here.
    throw new Error(`demo generator: failed (${errors.join('; ') || String(error?.message ?? error)})`);
  }
  generator._free(at);
  const files = new Map();
  try {
    for (let i = 0; i < count; ++i) {
      const name = generator.UTF8ToString(generator._heron_assets_name(i));
      const data = generator._heron_assets_data(i);
      // The memory may have grown since: HEAPU8 is read afresh.
      files.set(name, generator.HEAPU8.slice(data, data + generator._heron_assets_size(i)));
    }
  } finally {
    generator._heron_assets_release();
  }
  return files;
}

// In a page: runs the generator in a module Web Worker
// (demo_generator_worker.js beside this file) and resolves to the Map from
// file name to bytes; rejects with an Error naming what failed. The curve
// (and wasmBinary) are copied, never detached from the caller.
export function generateDemo(curve, { wasmBinary, workerUrl } = {}) {
  return new Promise((resolve, reject) => {
    const bytes = asBytes(curve, 'the curve').slice();
    const message = { curve: bytes };
    const transfer = [bytes.buffer];
    if (wasmBinary !== undefined) {
      message.wasmBinary = asBytes(wasmBinary, 'wasmBinary').slice();
      transfer.push(message.wasmBinary.buffer);
    }
    const worker = new Worker(workerUrl ?? new URL('./demo_generator_worker.js', import.meta.url), { type: 'module' });
    const finish = () => worker.terminate();
    worker.onmessage = ({ data }) => {
      finish();
      if (data.error !== undefined)
        reject(new Error(data.error));
      else
        resolve(new Map(data.files));
    };
    worker.onerror = event => {
      finish();
      event.preventDefault?.();
      reject(new Error(`demo generator: ${event.message || 'the worker could not be started'}`));
    };
    worker.onmessageerror = () => {
      finish();
      reject(new Error('demo generator: the files could not be received'));
    };
    worker.postMessage(message, transfer);
  });
}
