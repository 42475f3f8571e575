// Puts the page together in one folder: node assemble.mjs <wasm build dir> <page dir>.
// A browser loads no .wasm or font file from a page opened as a file: the
// .wasm goes inside vardolin.js (compressed, as base64 of bytes would
// compress badly), the font, cut down to the glyphs of code page 437, inside
// a style sheet.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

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
  'pc-font-LICENSE.txt': kFontLicence,
};
for (const [name, from] of Object.entries(files)) copyFileSync(from, join(out, name));

// What the page takes from the program: the palette to theme its terminal
// before the program has loaded, the code points the font keeps.
const tables = JSON.parse(execFileSync('node', [join(build, 'page-tables.js')]).toString());
// page.js inflates the .wasm (DecompressionStream) and hands it to emscripten.
const wasm = gzipSync(readFileSync(join(build, 'vardolin.wasm')), { level: 9 }).toString('base64');
writeFileSync(join(out, 'vardolin.js'), `${readFileSync(join(build, 'vardolin.js'), 'utf8')}\n` +
  `createVardolin.palette = ${JSON.stringify(tables.palette)};\n` +
  `createVardolin.packedWasm = '${wasm}';\n`);

const subset = join(build, 'pc-font.ttf');
execFileSync('pyftsubset', [kFont, `--unicodes=${tables.glyphs}`, `--output-file=${subset}`,
  '--layout-features=', '--no-glyph-names', '--drop-tables+=FFTM,GDEF']);
const font = readFileSync(subset).toString('base64');
writeFileSync(join(out, 'pc-font.css'),
  `@font-face { font-family: PcFont; src: url(data:font/ttf;base64,${font}) format('truetype'); }\n`);

// What a browser loads, each file as a server compresses it (gzip -9).
let raw = 0;
let gzipped = 0;
const rows = readdirSync(out).sort().map((name) => {
  const bytes = readFileSync(join(out, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gzipped += gz;
  return `  ${name.padEnd(20)} ${String(bytes.length).padStart(8)} ${String(gz).padStart(8)}`;
});
console.log(`${out}:${' '.repeat(Math.max(1, 17 - out.length))}     bytes  gzipped\n${rows.join('\n')}\n` +
  `  ${'total'.padEnd(20)} ${String(raw).padStart(8)} ${String(gzipped).padStart(8)}`);
