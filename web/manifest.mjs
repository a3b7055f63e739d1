// Writes the site's manifest after site.cmake has copied its files: the
// large files the page loads with progress, with the size and CRC-32 of
// each (heron.json: the intro module, the music player's worklet files, the
// demo generator's code and the curve it makes the demo from). Run as:
// node manifest.mjs SITE
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { crc32 } from './crc32.js';

const site = process.argv[2];
if (!site) {
  console.error('usage: node manifest.mjs SITE');
  process.exit(2);
}

const describe = path => {
  const bytes = readFileSync(join(site, path));
  return { size: bytes.length, crc32: crc32(bytes) };
};

const part = path => ({ path, ...describe(path) });
const manifest = {
  engine: part('intro.js'),
  player: [part('chiptune3/chiptune3.worklet.js'), part('chiptune3/libopenmpt.worklet.js')],
  demo: [part('heron-assets.wasm'), part('demo/efectos.tcv')],
};
writeFileSync(join(site, 'heron.json'), JSON.stringify(manifest, null, 1) + '\n');
