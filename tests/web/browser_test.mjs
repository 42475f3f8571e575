// The web page in Debian's headless Chromium, read back through xterm.js's
// buffer: node browser_test.mjs <page folder> [--screenshot file.png].
// Each scenario runs with and without NO87 in the page's address.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const require = createRequire(resolve('web/package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
const kPage = resolve(args.find((a) => !a.startsWith('--')) ?? 'build-web');
const kShot = args.includes('--screenshot') ? args[args.indexOf('--screenshot') + 1] : null;
// How long an expectation may take to hold (a loaded machine is slow).
const kWait = 10000;

// The menu: text and colours (one PC colour digit per cell: E yellow, F white, 7 grey).
const kMenu = [
  [2, 25, 'Welcome to Temperature Conversion', 'F777777' + '7777' + 'F7777777777' + '7' + 'F777777777'],
  [4, 15, '1....°Celcius to °Fahrenheit', 'E' + 'FFFFFF' + '7777777777' + 'FF' + '777777777'],
  [5, 15, '2....°Fahrenheit to °Celcius', 'E' + 'FFFFFF' + '7777777777777' + 'FF' + '777777'],
  [7, 15, '3....°Celcius to  Kelvin', 'E' + 'FFFFFF' + '77777777777' + 'F' + '77777'],
  [8, 15, '4....Kelvin  to °Celcius', 'E' + 'FFFFF' + '7777777777' + 'FF' + '777777'],
  [10, 15, '5....°Fahrenheit to  Kelvin', 'E' + 'FFFFFF' + '77777777777777' + 'F' + '77777'],
  [11, 15, '6....Kelvin  to °Fahrenheit', 'E' + 'FFFFF' + '7777777777' + 'FF' + '777777777'],
  [14, 15, '9....Quit to DOS', 'E' + 'FFFFF' + '7777777' + 'FFF'],
  [16, 30, 'Inkey Selection: ', 'F7777' + '7' + 'F77777777' + 'F' + '7'],
];
const kConversion1 = [[1, 15, '°Celcius to °Fahrenheit'], [3, 10, 'Enter °C? ']];
const kOverflow = 'Overflow in module VARDOLIN at address ';
const kHitAnyKey = 'Hit any key to return to system';

function FindChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    const candidate = join(dir, 'chromium');
    if (dir && existsSync(candidate)) return candidate;
  }
  throw new Error('chromium is not on PATH (set CHROMIUM to its path)');
}

function Serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = join(root, path === '/' ? 'index.html' : path);
    if (!file.startsWith(root) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// The screen as the page's terminal holds it: rows of text, and per cell the
// PC colours (xterm.js numbers its 16 colours in ANSI order) and blink.
function ReadScreen() {
  if (!window.vardolinTerminal) return null;
  const buffer = window.vardolinTerminal.buffer.active;
  const pc = (n) => (n & 8) | ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2);
  const rows = [];
  for (let r = 0; r < 25; ++r) {
    const line = buffer.getLine(buffer.viewportY + r);
    const cells = [];
    for (let c = 0; c < 80; ++c) {
      const cell = line.getCell(c);
      cells.push({
        fg: cell.isFgPalette() ? pc(cell.getFgColor()) : -1,
        bg: cell.isBgPalette() ? pc(cell.getBgColor()) : cell.isBgDefault() ? 0 : -1,
        blink: cell.isBlink() !== 0,
      });
    }
    rows.push({ text: line.translateToString(false).padEnd(80), cells });
  }
  return { rows, cursor: [buffer.cursorY + 1, buffer.cursorX + 1],
    ended: document.body.dataset.status ?? null, endLine: document.getElementById('end-text').textContent };
}

// Every expected row at its cell and everything else blank.
function Matches(screen, expected) {
  if (screen === null) return ['(no terminal yet)'];
  const want = Array.from({ length: 25 }, () => ' '.repeat(80));
  for (const [row, column, text] of expected) {
    const line = want[row - 1];
    want[row - 1] = line.slice(0, column - 1) + text + line.slice(column - 1 + text.length);
  }
  return screen.rows.every((r, i) => r.text === want[i]) ? null : want;
}

async function WaitForScreen(page, expected, what) {
  const start = Date.now();
  let screen;
  for (;;) {
    screen = await page.evaluate(ReadScreen);
    const want = Matches(screen, expected);
    if (want === null) return screen;
    if (Date.now() - start > kWait) {
      assert.fail(`${what}: the screen is\n${(screen?.rows ?? []).map((r) => '|' + r.text).join('\n')}\n` +
        `expected\n${want.map((r) => '|' + r).join('\n')}`);
    }
    await page.waitForTimeout(10);
  }
}

// How the page draws the cursor: null while hidden, else its shape and
// whether it blinks (xterm.js's classes on the cursor's cell).
async function CursorLook(page) {
  return page.evaluate(() => {
    const cell = document.querySelector('.xterm-rows .xterm-cursor');
    if (cell === null) return null;
    const shape = ['underline', 'block', 'bar'].find((s) => cell.classList.contains(`xterm-cursor-${s}`));
    return { shape, blink: cell.classList.contains('xterm-cursor-blink') };
  });
}

async function WaitForCursor(page, want) {
  const start = Date.now();
  for (;;) {
    const look = await CursorLook(page);
    if (JSON.stringify(look) === JSON.stringify(want)) return;
    if (Date.now() - start > kWait) assert.deepEqual(look, want, 'the cursor');
    await page.waitForTimeout(10);
  }
}

async function WaitForEnd(page, status) {
  await page.waitForFunction((s) => document.body.dataset.status === s, String(status),
    { timeout: kWait });
  return page.evaluate(ReadScreen);
}

const kVariants = [['', 'without NO87'], ['?NO87=x', 'NO87 set']];

let browser;
let server;
let base;
let profile;

before(async () => {
  server = await Serve(kPage);
  base = `http://127.0.0.1:${server.address().port}/`;
  profile = mkdtempSync(join(tmpdir(), 'vardolin-chromium-'));
  const root = process.getuid?.() === 0;
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: FindChromium(),
    headless: true,
    // Chromium's sandbox cannot start as root; anyone else keeps it.
    chromiumSandbox: !root,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function Open(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const start = Date.now();
  await page.goto(base + query);
  await WaitForScreen(page, kMenu, 'the menu');
  const ms = Date.now() - start;
  await page.click('#screen');
  return { page, ms, errors };
}

test('the page opened as a file, offline, shows the menu', async () => {
  const page = await browser.newPage();
  const fetched = [];
  page.on('request', (request) => fetched.push(request.url()));
  await page.goto(pathToFileURL(join(kPage, 'index.html')).href);
  await WaitForScreen(page, kMenu, 'the menu');
  assert.deepEqual(fetched.filter((url) => !url.startsWith('file:') && !url.startsWith('data:')), []);
  await page.close();
});

for (const [query, name] of kVariants) {
  describe(`the page, ${name}`, () => {
    test('the complete menu with its colours, on black, no blink, no cursor', async () => {
      const { page, ms, errors } = await Open(query);
      const screen = await page.evaluate(ReadScreen);
      for (const [row, column, text, colours] of kMenu) {
        const got = screen.rows[row - 1].cells.slice(column - 1, column - 1 + text.length)
          .map((cell) => cell.fg.toString(16).toUpperCase()).join('');
        assert.equal(got, colours, `colours of row ${row}`);
      }
      assert.ok(screen.rows.every((r) => r.cells.every((c) => c.bg === 0 && !c.blink)));
      await WaitForCursor(page, null);
      assert.deepEqual(errors, []);
      console.log(`# ${name}: start to the complete menu ${ms} ms`);
      await page.close();
    });

    test('1 asks with the cursor in its shapes; 100, Enter gives the result at its cell; M returns to the menu', async () => {
      const { page } = await Open(query);
      await page.keyboard.press('1');
      const asking = await WaitForScreen(page, kConversion1, 'conversion 1');
      // The input's cursor: a blinking underline, a blinking block in insert mode.
      assert.deepEqual(asking.cursor, [3, 20]);
      await WaitForCursor(page, { shape: 'underline', blink: true });
      await page.keyboard.press('Insert');
      await WaitForCursor(page, { shape: 'block', blink: true });
      await page.keyboard.press('Insert');
      await WaitForCursor(page, { shape: 'underline', blink: true });
      await page.keyboard.type('100');
      await page.keyboard.press('Enter');
      await WaitForScreen(page, [...kConversion1.slice(0, 1), [3, 10, 'Enter °C? 100'],
        [5, 8, '+100.0°C = +212.0°F'], [25, 20, 'Press M for Main Menu, ANY key to Continue']],
      'the result');
      await page.keyboard.press('M');
      await WaitForScreen(page, kMenu, 'the menu again');
      await page.close();
    });

    test('1.9E38 overflows: the report, the exit prompt after its pause, status 6', async () => {
      const { page } = await Open(query);
      await page.keyboard.press('1');
      await WaitForScreen(page, kConversion1, 'conversion 1');
      await page.keyboard.type('1.9E38');
      await page.keyboard.press('Enter');
      const report = await page.waitForFunction(() => {
        const line = window.vardolinTerminal.buffer.active.getLine(4).translateToString(true);
        return line.startsWith('Overflow') ? line.trimEnd() : null;
      }, null, { timeout: kWait });
      const location = (await report.jsonValue()).slice(kOverflow.length);
      assert.match(location, /^[0-9A-F]{4}:[0-9A-F]{4}$/);
      const end = [kConversion1[0], [3, 10, 'Enter °C? 1.9E38'], [5, 1, kOverflow + location],
        [7, 1, kHitAnyKey]];
      await WaitForScreen(page, end, 'the exit prompt');
      // A key within the pause is dropped; one after it ends the run.
      await page.keyboard.press('x');
      await page.waitForTimeout(700);
      assert.equal((await page.evaluate(ReadScreen)).ended, null, 'ended within the pause');
      await page.keyboard.press('x');
      const screen = await WaitForEnd(page, 6);
      assert.equal(Matches(screen, end), null, 'the last screen stays');
      assert.deepEqual(screen.cursor, [8, 1]);
      assert.match(screen.endLine, /ended with exit status 6\b/);
      if (kShot && query === '') await page.locator('main').screenshot({ path: kShot });
      await page.click('#again');
      await WaitForScreen(page, kMenu, 'the menu after Start again');
      await page.close();
    });

    for (const key of ['Control+C', 'Control+Pause']) {
      test(`${key} in an input shows *Break*, status 130`, async () => {
        const { page } = await Open(query);
        await page.keyboard.press('1');
        await WaitForScreen(page, kConversion1, 'conversion 1');
        await page.keyboard.type('123');
        await page.keyboard.press(key);
        const end = [kConversion1[0], [3, 10, 'Enter °C? 123*Break*'], [4, 1, kHitAnyKey]];
        await WaitForScreen(page, end, '*Break*');
        await page.waitForTimeout(600);
        await page.keyboard.press('x');
        assert.match((await WaitForEnd(page, 130)).endLine, /status 130\b/);
        await page.close();
      });
    }

    test('idle at the menu costs nearly no CPU', async () => {
      const { page } = await Open(query);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Performance.enable');
      const Busy = async () => {
        const { metrics } = await cdp.send('Performance.getMetrics');
        return metrics.find((m) => m.name === 'TaskDuration').value;
      };
      await page.waitForTimeout(500);
      const before = await Busy();
      const start = Date.now();
      await page.waitForTimeout(3000);
      const share = (await Busy() - before) / ((Date.now() - start) / 1000);
      console.log(`# ${name}: main thread busy ${(share * 100).toFixed(2)} % while idle at the menu`);
      assert.ok(share < 0.01, `busy ${share}`);
      await WaitForScreen(page, kMenu, 'the menu, still');
      await page.close();
    });
  });
}
