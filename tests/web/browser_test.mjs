// The web page in Debian's headless Chromium, read back through xterm.js's
// buffer: node browser_test.mjs <page folder> [--screenshot file.png].
// Each scenario runs with and without NO87 in the page's address.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { delimiter, extname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { FloorHtml, Instrument, Median, Phase, Press, Record } from './latency.mjs';

const require = createRequire(resolve('web/package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
const kPage = resolve(args.find((a) => !a.startsWith('--')) ?? 'build-web');
const Option = (name) => (args.includes(name) ? args[args.indexOf(name) + 1] : null);
const kShot = Option('--screenshot');
const kPhoneShot = Option('--phone-screenshot');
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

// The page folder, and besides it the pages in `extra` (path -> HTML).
function Serve(root, extra) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    if (extra[path] !== undefined) {
      response.writeHead(200, { 'content-type': 'text/html' }).end(extra[path]);
      return;
    }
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
const kResult100 = [...kConversion1.slice(0, 1), [3, 10, 'Enter °C? 100'],
  [5, 8, '+100.0°C = +212.0°F'], [25, 20, 'Press M for Main Menu, ANY key to Continue']];

let chromiumBrowser;
let browser;
let server;
let base;
const served = {};

before(async () => {
  server = await Serve(kPage, served);
  base = `http://127.0.0.1:${server.address().port}/`;
  const root = process.getuid?.() === 0;
  chromiumBrowser = await chromium.launch({
    executablePath: FindChromium(),
    headless: true,
    // Chromium's sandbox cannot start as root; anyone else keeps it.
    chromiumSandbox: !root,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  browser = await chromiumBrowser.newContext();
});

after(async () => {
  await chromiumBrowser?.close();
  server?.close();
});

async function Open(query, context = browser) {
  const page = await context.newPage();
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
      await WaitForScreen(page, kResult100, 'the result');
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

describe("the page's inputs", () => {
  test('a 1 MB paste goes in slices: no long task, memory flat, every key in order', async () => {
    const { page, errors } = await Open('');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const Heap = async () => (await cdp.send('Performance.getMetrics')).metrics
      .find((m) => m.name === 'JSHeapUsedSize').value;
    // 200,000 conversions of 100 °C, then one of 37 °C.
    await page.evaluate(() => { window.pasted = '1' + '100\rx'.repeat(200000) + '37\r'; });
    await page.evaluate(() => {
      window.tasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.tasks.push(entry.duration);
      }).observe({ type: 'longtask' });
      window.gap = 0;
      let last = performance.now();
      const Frame = (now) => {
        window.gap = Math.max(window.gap, now - last);
        last = now;
        if (!window.pasteDone) requestAnimationFrame(Frame);
      };
      requestAnimationFrame(Frame);
    });
    await cdp.send('HeapProfiler.collectGarbage');
    const heapBefore = await Heap();
    const wasmBefore = await page.evaluate(() => page.module.HEAPU8.length);
    const start = Date.now();
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', window.pasted);
      window.pasted = null;
      window.vardolinTerminal.textarea.dispatchEvent(new ClipboardEvent('paste',
        { clipboardData: data, bubbles: true, cancelable: true }));
    });
    let heapPeak = 0;
    const last = [[1, 15, '°Celcius to °Fahrenheit'], [3, 10, 'Enter °C? 37'],
      [5, 8, ' +37.0°C =  +98.6°F'], [25, 20, 'Press M for Main Menu, ANY key to Continue']];
    for (;;) {
      heapPeak = Math.max(heapPeak, await Heap());
      if (Matches(await page.evaluate(ReadScreen), last) === null) break;
      assert.ok(Date.now() - start < 120000, 'the paste is not through after 2 minutes');
      await page.waitForTimeout(100);
    }
    const seconds = (Date.now() - start) / 1000;
    const seen = await page.evaluate(() => {
      window.pasteDone = true;
      return { tasks: window.tasks, gap: window.gap, wasm: page.module.HEAPU8.length };
    });
    await cdp.send('HeapProfiler.collectGarbage');
    const kept = (await Heap() - heapBefore) / 1048576;
    const longest = Math.max(0, ...seen.tasks);
    const growth = (heapPeak - heapBefore) / 1048576;
    console.log(`# paste of 1 MB: through in ${seconds.toFixed(1)} s, ${seen.tasks.length} tasks ` +
      `over 50 ms (longest ${longest.toFixed(0)} ms), longest gap between frames ` +
      `${seen.gap.toFixed(0)} ms, script heap at most +${growth.toFixed(1)} MiB (kept ` +
      `+${kept.toFixed(1)} MiB), program memory ` +
      `${wasmBefore / 1048576} -> ${seen.wasm / 1048576} MiB`);
    // Under a frame's work each; a loaded machine stretches a task now and then.
    assert.ok(longest < 100, `a task of ${longest} ms`);
    // The pasted text is held until it is typed; garbage comes and goes.
    assert.ok(growth < 32 && kept < 2, `the heap grew ${growth} MiB, kept ${kept} MiB`);
    assert.equal(seen.wasm, wasmBefore, "the program's memory grew");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('keys typed right after Start again reach the new run', async () => {
    const { page } = await Open('');
    for (let n = 0; n < 5; ++n) {
      await page.keyboard.press('9');
      await WaitForEnd(page, 0);
      await page.click('#again');
      await page.keyboard.press('1');
      await WaitForScreen(page, kConversion1, `conversion 1 after start ${n + 2}`);
      await page.keyboard.press('Control+C');
      await WaitForScreen(page, [kConversion1[0], [3, 10, 'Enter °C? *Break*'], [4, 1, kHitAnyKey]],
        '*Break*');
      await page.waitForTimeout(600);
      await page.keyboard.press('x');
      await WaitForEnd(page, 130);
      await page.click('#again');
      await page.keyboard.press('1');
      await WaitForScreen(page, kConversion1, `conversion 1 after start ${n + 2}, again`);
      await page.keyboard.press('Control+Pause');
      await page.waitForTimeout(600);
      await page.keyboard.press('x');
      await WaitForEnd(page, 130);
      await page.click('#again');
      await WaitForScreen(page, kMenu, 'the menu');
    }
    await page.close();
  });

  test("the address's NO87 shows as text: no control sequence reaches the terminal", async () => {
    const page = await browser.newPage();
    await page.addInitScript(Instrument, null);
    await page.goto(base + '?NO87=%1B%5B4h%C3%A9t%C3%A9');
    await WaitForScreen(page, kMenu, 'the menu');
    const written = await page.evaluate(() => window.vardolinProbe.writes
      .map((w) => (typeof w === 'string' ? w : new TextDecoder().decode(new Uint8Array(w)))).join(''));
    assert.ok(written.startsWith('\u2190[4hété\r\n'), JSON.stringify(written.slice(0, 40)));
    assert.equal(await page.evaluate(() => window.vardolinTerminal.modes.insertMode), false);
    await page.click('#screen');
    await page.keyboard.press('1');
    await page.keyboard.type('100');
    await page.keyboard.press('Enter');
    await WaitForScreen(page, kResult100, 'the result, not garbled');
    await page.close();
  });
});

describe('phones and screen readers', () => {
  // What the physical keys send, and the key bar's button for each.
  const kBar = [['Esc', 'Escape'], ['Ins', 'Insert'], ['Del', 'Delete'], ['Left', 'ArrowLeft'],
    ['Right', 'ArrowRight'], ['Home', 'Home'], ['End', 'End'], ['Ctrl-Left', 'Control+ArrowLeft'],
    ['Ctrl-Right', 'Control+ArrowRight'], ['Enter', 'Enter'], ['Ctrl-C', 'Control+c'],
    ['Ctrl-Break', 'Control+Pause']];
  const Sent = (page) => page.evaluate(() => window.sent.splice(0));
  const Focused = (page) => page.evaluate(() =>
    document.activeElement === window.vardolinTerminal.textarea);

  test('each key-bar button sends what its physical key sends, and the focus stays', async () => {
    const { page } = await Open('');
    await page.evaluate(() => {
      window.sent = [];
      window.vardolinTerminal.onData((data) => window.sent.push(data));
    });
    for (const [name, key] of kBar) {
      await page.keyboard.press(key);
      const physical = await Sent(page);
      await page.getByRole('button', { name, exact: true }).click();
      assert.deepEqual(await Sent(page), physical, name);
      assert.ok(await Focused(page), `the focus after ${name}`);
    }
    await page.close();
  });

  test('on a phone: the screen fits, 100 typed and mended with the key bar, Ctrl-Break', async () => {
    const context = await chromiumBrowser.newContext({ viewport: { width: 390, height: 844 },
      deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    const page = await context.newPage();
    await page.goto(base);
    await WaitForScreen(page, kMenu, 'the menu');
    const fit = await page.evaluate(() => ({
      width: innerWidth, scroll: document.documentElement.scrollWidth,
      screen: document.querySelector('.xterm-screen').getBoundingClientRect().right }));
    assert.equal(fit.width, 390, 'the viewport is the device width');
    assert.ok(fit.scroll <= fit.width && fit.screen <= fit.width, JSON.stringify(fit));
    await page.tap('#screen');
    assert.ok(await Focused(page), 'a tap on the screen focuses its input (the touch keyboard)');
    const Tap = async (name) => {
      await page.getByRole('button', { name, exact: true }).tap();
      assert.ok(await Focused(page), `the focus after ${name}`);
    };
    // A touch keyboard types text, without key codes.
    await page.keyboard.insertText('1');
    await WaitForScreen(page, kConversion1, 'conversion 1');
    await page.keyboard.insertText('100');
    await Tap('Left');
    await Tap('Left');
    await Tap('Del');
    await WaitForScreen(page, [kConversion1[0], [3, 10, 'Enter °C? 10']], 'a digit deleted');
    await Tap('Enter');
    const result = [kConversion1[0], [3, 10, 'Enter °C? 10'], [5, 8, ' +10.0°C =  +50.0°F'],
      [25, 20, 'Press M for Main Menu, ANY key to Continue']];
    await WaitForScreen(page, result, 'the result');
    if (kPhoneShot) await page.screenshot({ path: kPhoneShot });
    await Tap('Enter');
    await WaitForScreen(page, kConversion1, 'conversion 1 again');
    await page.keyboard.insertText('5');
    await Tap('Ctrl-Break');
    await WaitForScreen(page, [kConversion1[0], [3, 10, 'Enter °C? 5*Break*'], [4, 1, kHitAnyKey]],
      '*Break*');
    await page.waitForTimeout(600);
    await Tap('Esc');
    await WaitForEnd(page, 130);
    await context.close();
  });

  test("a screen reader finds the title, the labels, the menu's rows and then a result", async () => {
    const { page } = await Open('');
    assert.match(await page.title(), /vardolin/);
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    // The tree's text, as Playwright writes it: runs of blanks as one, quoted
    // where YAML needs it.
    const Texts = (tree, role) => tree.split('\n').flatMap((line) => {
      const match = new RegExp(`^\\s*- ${role}: (.*)$`).exec(line);
      if (match === null) return [];
      return [match[1].startsWith('"') ? JSON.parse(match[1]) : match[1]];
    });
    const Words = (text) => text.replace(/\s+/g, ' ').trim();
    const WaitForText = async (role, texts, what) => {
      const start = Date.now();
      for (;;) {
        const tree = await page.locator('body').ariaSnapshot();
        const found = Texts(tree, role);
        if (texts.every((t) => found.some((f) => f.includes(Words(t))))) return tree;
        if (Date.now() - start > kWait) assert.fail(`${what}: the accessibility tree is\n${tree}`);
        await page.waitForTimeout(50);
      }
    };
    const menu = await WaitForText('listitem', kMenu.map(([, , text]) => text), "the menu's rows");
    assert.match(menu, /region "The program's screen, 80 by 25 characters"/);
    assert.match(menu, /group "Keys a touch keyboard lacks"/);
    for (const [name] of kBar) assert.ok(menu.includes(`button "${name}"`), name);
    await page.keyboard.press('1');
    await page.keyboard.type('100');
    await page.keyboard.press('Enter');
    await WaitForText('listitem', ['+100.0°C = +212.0°F'], 'the result line');
    // and said once the screen is still.
    await WaitForText('status', ['+100.0°C = +212.0°F'], 'the result line, announced');
    await page.close();
  });
});

// What a browser loads of the page, each file compressed as a server would.
function PageSizes() {
  return readdirSync(kPage).sort().map((name) => {
    const bytes = readFileSync(join(kPage, name));
    return { name, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
  });
}

describe('the page beside a bare xterm.js page', () => {
  const kMenuWant = { rows: kMenu, blank: true };
  // One round: a conversion typed, its result, back to the menu.
  const kCycle = [
    ['1', { rows: kConversion1, blank: true }, 'menu key 1'],
    ['1', { rows: [[3, 10, 'Enter °C? 1']] }, 'digit'],
    ['0', { rows: [[3, 10, 'Enter °C? 10']] }, 'digit'],
    ['0', { rows: [[3, 10, 'Enter °C? 100']] }, 'digit'],
    ['Enter', { rows: [[5, 8, '+100.0°C = +212.0°F'],
      [25, 20, 'Press M for Main Menu, ANY key to Continue']] }, 'Enter'],
    ['M', kMenuWant, 'M'],
  ];
  const kRounds = 14;
  const kStarts = 9;
  let context;

  before(async () => {
    context = await chromiumBrowser.newContext();
    await context.addInitScript(Instrument, kMenuWant);
  });
  after(async () => { await context?.close(); });

  test('sizes: the whole page at most 250 KB, each file gzipped', () => {
    const sizes = PageSizes();
    for (const { name, raw, gzip } of sizes) console.log(`# ${name}: ${raw} bytes, ${gzip} gzipped`);
    const total = sizes.reduce((sum, s) => sum + s.gzip, 0);
    const raw = sizes.reduce((sum, s) => sum + s.raw, 0);
    console.log(`# the page: ${raw} bytes, ${total} gzipped (gzip -9 of each file)`);
    assert.ok(total <= 250000, `${total} bytes gzipped`);
  });

  test('key to painted screen within 1.5x of the floor; start to the complete menu beside it', async () => {
    const page = await context.newPage();
    await page.goto(base);
    await page.waitForFunction(() => window.vardolinProbe.start !== null, null, { timeout: kWait });
    await page.click('#screen');
    served['/floor.html'] = FloorHtml({ ...(await Record(page, kCycle.map(([k, w]) => [k, w]), kWait)),
      font: '24px PcFont' });
    const floor = await context.newPage();
    await floor.goto(base + 'floor.html');
    await WaitForScreen(floor, kMenu, 'the floor page');

    // Rounds on the two pages in turn, each from its menu; the n-th press of
    // a row at the same phase of a frame on both.
    const Rounds = async () => {
      const times = { floor: {}, page: {} };
      for (const p of [floor, page]) {
        await p.bringToFront();
        await p.click('#screen');
      }
      for (let round = 0; round < kRounds; ++round) {
        const order = round % 2 ? [['page', page], ['floor', floor]] : [['floor', floor], ['page', page]];
        for (const [name, p] of order) {
          await p.bringToFront();
          for (const [key, want, row] of kCycle) {
            const samples = (times[name][row] ??= []);
            samples.push(await Press(p, key, want, kWait, Phase(samples.length)));
          }
        }
      }
      return times;
    };
    const Starts = async () => {
      const starts = { floor: [], page: [] };
      for (let n = 0; n < kStarts; ++n) {
        for (const [name, p, url] of [['floor', floor, base + 'floor.html'], ['page', page, base]]) {
          await p.bringToFront();
          await p.goto(url);
          await p.waitForFunction(() => window.vardolinProbe.start !== null, null, { timeout: kWait });
          starts[name].push(await p.evaluate(() => window.vardolinProbe.start));
        }
      }
      return starts;
    };
    // The most the page may take, as a multiple of the floor. The menu key's
    // row and the start are shown, not held to one: the start is 1.05-1.3
    // times the floor's, the more the more loaded the machine.
    const kLimits = { 'digit': 1.5, 'Enter': 1.5, 'M': 1.5 };
    // A loaded machine can slow one page for a while: a miss is measured
    // again, three times in all.
    for (let attempt = 1; ; ++attempt) {
      const times = await Rounds();
      const starts = await Starts();
      const rows = [...new Set(kCycle.map(([, , row]) => row))].map((row) => {
        const f = Median(times.floor[row]);
        const p = Median(times.page[row]);
        return [row, f, p, p / f, `medians of ${times.page[row].length}`];
      });
      // Loads take long enough for the machine's load to drift: each page's
      // load against the floor's just before it.
      const paired = Median(starts.page.map((p, n) => p / starts.floor[n]));
      rows.push(['start to the complete menu', Median(starts.floor), Median(starts.page), paired,
        `medians of ${kStarts}, the ratio the median of the pairs`]);
      for (const [row, f, p, ratio, how] of rows) {
        console.log(`# ${row}: floor ${f.toFixed(2)} ms, page ${p.toFixed(2)} ms ` +
          `(${ratio.toFixed(2)}x, ${how})`);
      }
      const missed = rows.filter(([row, , , ratio]) => kLimits[row] !== undefined && ratio > kLimits[row]);
      if (missed.length === 0) break;
      const what = missed.map(([row, , , ratio]) => `${row} ${ratio.toFixed(2)}x`).join(', ');
      if (attempt === 3) assert.fail(`beyond the floor's limits three times: ${what}`);
      console.log(`# beyond the limits (${what}): measured again`);
    }
    await floor.close();
    await page.close();
  });
});
