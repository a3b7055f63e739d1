// Fetching the site's large files with byte progress, each checked against
// the size and CRC-32 its manifest records, and the demo provider: the step
// that delivers the demo's files to the page (here the generator that makes
// them; any other provider only has to keep the same two calls).
import { crc32 } from './crc32.js';
import { curveFile, generateDemo } from './demo_generator.js';

// A file that could not be had: `path` names it for the page's message.
export class FileError extends Error {
  constructor(path, why) {
    super(`${path}: ${why}`);
    this.path = path;
    this.why = why;
  }
}

// Progress over many files: each counts its own bytes, so that a file
// fetched again after a failure starts its count from zero.
export class Progress {
  constructor(onChange) {
    this.onChange = onChange;
    this.expected = new Map();
    this.received = new Map();
  }
  expect(path, size) {
    this.expected.set(path, size);
    this.changed();
  }
  set(path, bytes) {
    this.received.set(path, bytes);
    this.changed();
  }
  get totalBytes() {
    let total = 0;
    for (const size of this.expected.values())
      total += size;
    return total;
  }
  get loadedBytes() {
    let loaded = 0;
    for (const [path, bytes] of this.received)
      loaded += Math.min(bytes, this.expected.get(path) ?? bytes);
    return loaded;
  }
  changed() { this.onChange?.(this.loadedBytes, this.totalBytes); }
}

// Fetches `path`, reporting its bytes as they arrive, and checks it against
// `entry` ({size, crc32}) when given.
export async function fetchChecked(path, entry, progress) {
  let response;
  try {
    response = await fetch(path, { cache: 'no-cache' });
  } catch (error) {
    throw new FileError(path, 'the server did not answer');
  }
  if (!response.ok)
    throw new FileError(path, `HTTP ${response.status}${response.statusText ? ' ' + response.statusText : ''}`);
  const size = entry?.size ?? (Number(response.headers.get('Content-Length')) || 0);
  const bytes = new Uint8Array(size);
  const extra = [];
  let received = 0;
  const reader = response.body.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done)
        break;
      const fits = Math.max(0, Math.min(value.length, size - received));
      bytes.set(value.subarray(0, fits), received);
      if (fits < value.length)
        extra.push(value.subarray(fits));
      received += value.length;
      progress?.set(path, received);
    }
  } catch (error) {
    throw new FileError(path, 'the transfer broke off');
  }
  if (!entry) {
    // No size known beforehand: what arrived is the file.
    if (!extra.length && received === size)
      return bytes;
    const whole = new Uint8Array(received);
    whole.set(bytes.subarray(0, Math.min(size, received)));
    let at = Math.min(size, received);
    for (const piece of extra) {
      whole.set(piece, at);
      at += piece.length;
    }
    return whole;
  }
  if (received !== entry.size)
    throw new FileError(path, `damaged: ${received} bytes instead of ${entry.size}`);
  if (crc32(bytes) !== entry.crc32)
    throw new FileError(path, 'damaged: its checksum does not match');
  return bytes;
}

// Reads a small JSON file (a manifest).
export async function fetchJson(path) {
  const bytes = await fetchChecked(path, null, null);
  try {
    return JSON.parse(new TextDecoder().decode(bytes));
  } catch (error) {
    throw new FileError(path, 'damaged: not readable as JSON');
  }
}

// The demo, made in the page by the asset generator (demo_generator.js)
// from its code and the picture-run curve, both fetched here with progress
// and checked against `parts` (heron.json's demo entries: the generator's
// .wasm and the curve).
//   plan(progress): says which bytes the provider will cost (progress.expect)
//   load(progress): resolves to [[name, Uint8Array], ...]; called again after
//                   a failure, it fetches only what is still missing.
export function generatedDemo(parts) {
  const wasm = parts.find(part => part.path.endsWith('.wasm'));
  const curve = parts.find(part => part.path === `demo/${curveFile}`);
  const have = new Map();
  return {
    async plan(progress) {
      if (!wasm || !curve)
        throw new FileError('heron.json', 'damaged: the demo generator or its curve is not listed');
      for (const part of [wasm, curve])
        progress.expect(part.path, part.size);
    },
    async load(progress) {
      const results = await Promise.allSettled([wasm, curve].filter(part => !have.has(part.path)).map(async part => {
        have.set(part.path, await fetchChecked(part.path, part, progress));
      }));
      const failed = results.find(result => result.status === 'rejected');
      if (failed)
        throw failed.reason;
      let files;
      try {
        files = await generateDemo(have.get(curve.path), { wasmBinary: have.get(wasm.path) });
      } catch (error) {
        throw new Error(`the demo could not be made (${error.message ?? error})`);
      }
      return [...files];
    },
  };
}
