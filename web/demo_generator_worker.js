// The Web Worker of generateDemo (demo_generator.js): runs the demo
// generator on the curve it is sent and posts back the files, moving (not
// copying) their bytes, or {error}.
import createHeronAssets from './heron-assets.js';
import { runDemoGenerator } from './demo_generator.js';

self.onmessage = async ({ data }) => {
  try {
    const files = [...await runDemoGenerator(createHeronAssets, data.curve, { wasmBinary: data.wasmBinary })];
    self.postMessage({ files }, files.map(([, bytes]) => bytes.buffer));
  } catch (error) {
    self.postMessage({ error: String(error?.message ?? error) });
  }
};
