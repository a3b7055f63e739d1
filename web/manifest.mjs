// Writes the site's manifests after site.cmake has copied its files: the
// demo's list (demo/files.json: name, size and CRC-32 of every file) and the
// large parts the page loads with progress (heron.json: the intro module and
// the music player's worklet files). Run as: node manifest.mjs SITE
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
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

const demo = readdirSync(join(site, 'demo'))
  .filter(name => name !== 'files.json' && statSync(join(site, 'demo', name)).isFile())
  .sort()
  .map(name => ({ name, ...describe(join('demo', name)) }));
writeFileSync(join(site, 'demo/files.json'), JSON.stringify(demo, null, 1) + '\n');

const part = path => ({ path, ...describe(path) });
const manifest = {
  engine: part('intro.js'),
  player: [part('chiptune3/chiptune3.worklet.js'), part('chiptune3/libopenmpt.worklet.js')],
};
writeFileSync(join(site, 'heron.json'), JSON.stringify(manifest, null, 1) + '\n');
