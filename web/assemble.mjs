// Puts the page together in one folder: node assemble.mjs <wasm build dir> <page dir>.
// The font goes inside a style sheet, as a browser loads no font file from a
// page opened as a file.
import { copyFileSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [build, out] = process.argv.slice(2);
const kFont = '/usr/share/fonts/pc/Px_VGA_SquarePx.ttf';
const kFontLicence = '/usr/share/doc/fonts-pc/copyright';
const xterm = join(here, 'node_modules/@xterm/xterm');

mkdirSync(out, { recursive: true });
const files = {
  'index.html': join(here, 'index.html'),
  'page.js': join(here, 'page.js'),
  'page.css': join(here, 'page.css'),
  'xterm.js': join(xterm, 'lib/xterm.js'),
  'xterm.css': join(xterm, 'css/xterm.css'),
  'xterm-LICENSE.txt': join(xterm, 'LICENSE'),
  'vardolin.js': join(build, 'vardolin.js'),
  'pc-font-LICENSE.txt': kFontLicence,
};
for (const [name, from] of Object.entries(files)) copyFileSync(from, join(out, name));
const font = readFileSync(kFont).toString('base64');
writeFileSync(join(out, 'pc-font.css'),
  `@font-face { font-family: PcFont; src: url(data:font/ttf;base64,${font}) format('truetype'); }\n`);

const kib = (name) => (statSync(join(out, name)).size / 1024).toFixed(1);
// The .wasm is a base64 data address inside vardolin.js.
const script = readFileSync(join(out, 'vardolin.js'), 'latin1');
const base64 = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(script)[1];
const wasm = (Buffer.from(base64, 'base64').length / 1024).toFixed(1);
console.log(`build-web: vardolin.js ${kib('vardolin.js')} KiB (the ${wasm} KiB .wasm inside), ` +
  `xterm.js ${kib('xterm.js')} KiB, page.js ${kib('page.js')} KiB, font ${kib('pc-font.css')} KiB`);
