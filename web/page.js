// The page: one xterm.js terminal of 80 x 25 cells, the program compiled to
// WebAssembly (vardolin.js), and the few hooks its browser host calls
// (host_library.js): write, take, wait, end.
'use strict';

const kColumns = 80;
const kRows = 25;
const kFontSize = 24;
// xterm.js names its 16 theme colours in ANSI order, where the PC has blue
// first: ANSI colour n is PC colour n with its red and blue bits swapped.
const kAnsiNames = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white',
  'brightBlack', 'brightRed', 'brightGreen', 'brightYellow', 'brightBlue', 'brightMagenta',
  'brightCyan', 'brightWhite'];
const PcOfAnsi = (n) => (n & 8) | ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2);

function Hex(rgb) { return '#' + rgb.toString(16).padStart(6, '0'); }

function Theme(palette) {
  const theme = { background: Hex(palette[0]), foreground: Hex(palette[7]),
    cursor: Hex(palette[7]), cursorAccent: Hex(palette[0]) };
  kAnsiNames.forEach((name, n) => { theme[name] = Hex(palette[PcOfAnsi(n)]); });
  return theme;
}

// What the terminal program reads for Ctrl-Break (xterm's Ctrl-Shift-F12).
const kCtrlBreak = '\x1b[24;6~';

// Keys the browser tells apart better than the terminal's byte stream, sent
// as the sequences the terminal program reads for them.
function ExtraKey(event) {
  if (event.type !== 'keydown') return null;
  if (event.ctrlKey && (event.key === 'Cancel' || event.code === 'Pause')) return kCtrlBreak;
  if (event.code === 'Numpad5' && event.key === 'Clear') return '\x1b[E';
  // xterm.js sends nothing for these; a terminal sends NUL.
  if (event.ctrlKey && !event.altKey && (event.key === '2' || event.key === '@')) return '\x00';
  return null;
}

// The key bar's keys: what xterm.js sends for the physical key (the cursor
// keys depend on the terminal's cursor key mode).
const kKeyBar = {
  'Esc': () => '\x1b',
  'Ins': () => '\x1b[2~',
  'Del': () => '\x1b[3~',
  'Left': (app) => (app ? '\x1bOD' : '\x1b[D'),
  'Right': (app) => (app ? '\x1bOC' : '\x1b[C'),
  'Home': (app) => (app ? '\x1bOH' : '\x1b[H'),
  'End': (app) => (app ? '\x1bOF' : '\x1b[F'),
  'Ctrl-Left': () => '\x1b[1;5D',
  'Ctrl-Right': () => '\x1b[1;5C',
  'Enter': () => '\r',
  'Ctrl-C': () => '\x03',
  'Ctrl-Break': () => kCtrlBreak,
};

// The most the program is handed in one task of the browser: a long paste
// goes in slices, with the browser's frames and events between them.
const kSlice = 4096;

// Typed and pasted text on its way to the program, kept as the strings the
// terminal and the clipboard gave, and encoded to UTF-8 (a paste's line ends
// as Enter, CR) only as the program takes it.
class InputQueue {
  constructor() {
    this.texts = [];  // { text, paste }
    this.at = 0;  // UTF-16 units of texts[0] already taken
    this.handed = 0;  // bytes taken in this task
    this.waiter = null;
    this.encoder = new TextEncoder();
    this.channel = new MessageChannel();
    this.channel.port1.onmessage = () => {
      this.handed = 0;
      this.Wake();
    };
  }

  // A UTF-16 unit takes at most 3 bytes: a piece of room / 3 units fits, and
  // with room for two units one is left when the last is held back.
  Ready() { return this.texts.length > 0 && kSlice - this.handed >= 6; }

  Push(text, paste = false) {
    if (text.length === 0) return;
    this.texts.push({ text, paste });
    this.Wake();
  }

  // Fills dest (a view of the program's memory) with what fits of the
  // queue; returns the number of bytes.
  Take(dest) {
    let written = 0;
    while (this.texts.length > 0) {
      const room = Math.min(dest.length - written, kSlice - this.handed);
      if (room < 6) break;
      const { text, paste } = this.texts[0];
      let end = Math.min(text.length, this.at + Math.floor(room / 3));
      const last = text.charCodeAt(end - 1);
      // Neither a surrogate pair nor a CR LF is cut.
      if (end < text.length && ((last >= 0xd800 && last < 0xdc00) || (paste && last === 13))) --end;
      let piece = text.substring(this.at, end);
      if (paste) piece = piece.replace(/\r?\n/g, '\r');
      const done = this.encoder.encodeInto(piece, dest.subarray(written, written + room));
      written += done.written;
      this.handed += done.written;
      this.at = end;
      if (this.at === text.length) {
        this.texts.shift();
        this.at = 0;
      }
    }
    if (written > 0 && this.handed === written) this.channel.port2.postMessage(0);
    return written;
  }

  // Calls done once input can be taken (when onInput) or the time is up
  // (never, below 0), always in a later task: the program waits with input
  // ready only to give the browser its turn (web_console.cpp, kBudget).
  Wait(timeout, onInput, done) {
    const entry = { done, timer: undefined };
    if (timeout >= 0) {
      entry.timer = setTimeout(() => {
        if (this.waiter === entry) this.waiter = null;
        done();
      }, timeout);
    }
    if (onInput) {
      this.waiter = entry;
      if (this.Ready()) this.channel.port2.postMessage(0);
    }
  }

  Wake() {
    if (this.waiter === null || !this.Ready()) return;
    const { done, timer } = this.waiter;
    this.waiter = null;
    clearTimeout(timer);
    done();
  }
}

// The screen's rows as text for the accessibility tree, and the rows that
// changed since the last announcement in a live region, once the screen has
// been still for a moment (typing a number announces its line once).
class ScreenText {
  constructor(term) {
    this.term = term;
    this.list = document.getElementById('rows');
    this.spoken = document.getElementById('spoken');
    this.items = [];
    for (let r = 0; r < kRows; ++r) {
      const item = document.createElement('div');
      item.setAttribute('role', 'listitem');
      item.hidden = true;
      this.list.appendChild(item);
      this.items.push(item);
    }
    this.timer = undefined;
    term.onRender(() => {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.Update(), 150);
    });
  }

  Update() {
    const buffer = this.term.buffer.active;
    const changed = [];
    this.items.forEach((item, r) => {
      const text = buffer.getLine(buffer.viewportY + r).translateToString(true).trim();
      if (text === item.textContent) return;
      item.textContent = text;
      item.hidden = text === '';
      if (text !== '') changed.push(text);
    });
    if (changed.length > 0) this.spoken.textContent = changed.join('\n');
  }
}

const page = {
  term: null,
  run: 0,
  input: () => {},
  paste: () => {},
  opened: null,  // the terminal, once its font is loaded
  wasm: null,  // the program compiled, for every run
  module: null,  // the running one
};

function Utf8Bytes(text) {
  let bytes = '';
  for (const byte of new TextEncoder().encode(text)) bytes += String.fromCharCode(byte);
  return bytes;
}

// The program's .wasm, gzipped inside vardolin.js (web/assemble.mjs).
function InflateProgram() {
  const packed = atob(createVardolin.packedWasm);
  const bytes = new Uint8Array(packed.length);
  for (let i = 0; i < packed.length; ++i) bytes[i] = packed.charCodeAt(i);
  const gzipped = new ReadableStream({
    start(controller) {
      controller.enqueue(bytes);
      controller.close();
    },
  });
  return new Response(gzipped.pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
}

// The screen's font size for the width of the window, at most the font's
// own 24 px: a phone shows all 80 columns without scrolling sideways.
function Fit() {
  const screen = document.getElementById('screen');
  const style = getComputedStyle(screen);
  const padding = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  const main = getComputedStyle(screen.parentElement);
  const room = document.documentElement.clientWidth - padding -
    parseFloat(main.paddingLeft) - parseFloat(main.paddingRight);
  // The font's cells are a third of its size wide.
  const size = Math.max(6, Math.min(kFontSize, Math.floor((room * 3) / kColumns)));
  screen.parentElement.style.setProperty('--cell', `${size}px`);
  if (page.term !== null && page.term.options.fontSize !== size) page.term.options.fontSize = size;
  return size;
}

function OpenTerminal() {
  const term = new Terminal({
    cols: kColumns, rows: kRows, fontFamily: 'PcFont, monospace', fontSize: Fit(),
    lineHeight: 1, letterSpacing: 0, theme: Theme(createVardolin.palette), scrollback: 0,
    drawBoldTextInBrightColors: false, minimumContrastRatio: 1, allowProposedApi: true,
    macOptionIsMeta: true,
  });
  window.vardolinTerminal = term;
  term.open(document.getElementById('screen'));
  term.textarea.setAttribute('aria-label', 'Keys for the program');
  term.onData((text) => page.input(text));
  term.onBinary((text) => page.input(text));
  term.attachCustomKeyEventHandler((event) => {
    const sequence = ExtraKey(event);
    if (sequence === null) return true;
    event.preventDefault();
    term.input(sequence, true);
    return false;
  });
  // A paste is queued as it is; xterm.js would turn all of it around at once.
  document.getElementById('screen').addEventListener('paste', (event) => {
    const text = event.clipboardData?.getData('text/plain') ?? '';
    event.preventDefault();
    event.stopPropagation();
    if (text === '') return;
    const bracketed = term.modes.bracketedPasteMode;
    if (bracketed) page.input('\x1b[200~');
    page.paste(text);
    if (bracketed) page.input('\x1b[201~');
  }, true);
  new ScreenText(term);
  addEventListener('resize', Fit);
  return term;
}

// The key bar sends what the physical key would. A tap leaves the focus,
// and so the touch keyboard, on the screen; a button pressed from the
// keyboard (Tab, then Space) keeps it, to be pressed again.
for (const button of document.querySelectorAll('#keys button')) {
  const sequence = kKeyBar[button.dataset.key];
  button.addEventListener('pointerdown', (event) => event.preventDefault());
  button.addEventListener('mousedown', (event) => event.preventDefault());
  button.addEventListener('click', (event) => {
    if (page.term === null) return;
    page.term.input(sequence(page.term.modes.applicationCursorKeysMode), true);
    if (event.detail !== 0) page.term.focus();
  });
}

async function Start() {
  const run = ++page.run;
  const params = new URLSearchParams(location.search);
  const queue = new InputQueue();
  // Keys typed from here on are this run's, even before it starts.
  page.input = (text) => queue.Push(text);
  page.paste = (text) => queue.Push(text, true);
  document.getElementById('end').hidden = true;
  delete document.body.dataset.status;
  if (page.term !== null) {
    page.term.reset();
    page.term.focus();
  }

  const host = {
    write: (bytes) => { if (run === page.run) page.term.write(bytes); },
    take: (dest) => queue.Take(dest),
    wait: (timeout, onInput, done) => queue.Wait(timeout, onInput, done),
    end: (status) => {
      if (run !== page.run) return;
      page.input = () => {};
      page.paste = () => {};
      document.getElementById('end-text').textContent =
        `The run has ended with exit status ${status}.`;
      document.getElementById('end').hidden = false;
      document.body.dataset.status = String(status);
    },
  };

  // The program is inflated, then compiled while the terminal opens (once its
  // font is there): both before the first run starts.
  if (page.wasm === null) {
    const inflated = InflateProgram();
    page.wasm = inflated.then((bytes) => WebAssembly.compile(bytes));
    page.opened = Promise.all([document.fonts.load(`${kFontSize}px PcFont`), inflated]).then(() => {
      page.term = OpenTerminal();
      page.term.focus();
    });
  }
  const module = await createVardolin({
    vardolin: host,
    // emscripten passes each character's code as a byte: the value's UTF-8.
    preRun: [(m) => { if (params.has('NO87')) m.ENV.NO87 = Utf8Bytes(params.get('NO87')); }],
    instantiateWasm: (imports, receive) => {
      page.wasm.then((wasm) => WebAssembly.instantiate(wasm, imports))
        .then((instance) => receive(instance));
      return {};
    },
  });
  await page.opened;
  page.module = module;
  module.callMain([]);
}

document.getElementById('again').addEventListener('click', () => { Start(); });
Start();
