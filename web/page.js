// The page: one xterm.js terminal of 80 x 25 cells, the program compiled to
// WebAssembly (vardolin.js), and the few hooks its browser host calls
// (host_library.js): write, take, wait, end.
'use strict';

const kColumns = 80;
const kRows = 25;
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

// Keys the browser tells apart better than the terminal's byte stream, sent
// as the sequences the terminal program reads for them.
function ExtraKey(event) {
  if (event.type !== 'keydown') return null;
  if (event.ctrlKey && (event.key === 'Cancel' || event.code === 'Pause')) return '\x1b[24;6~';
  if (event.code === 'Numpad5' && event.key === 'Clear') return '\x1b[E';
  // xterm.js sends nothing for these; a terminal sends NUL.
  if (event.ctrlKey && !event.altKey && (event.key === '2' || event.key === '@')) return '\x00';
  return null;
}

const page = {
  term: null,
  run: 0,
};

async function Start() {
  const run = ++page.run;
  const params = new URLSearchParams(location.search);
  document.getElementById('end').hidden = true;
  const encoder = new TextEncoder();
  let queue = [];
  let waiter = null;
  const Wake = () => {
    if (waiter === null) return;
    const { done, timer } = waiter;
    waiter = null;
    clearTimeout(timer);
    done();
  };
  const Input = (text) => {
    if (run !== page.run) return;
    for (const byte of encoder.encode(text)) queue.push(byte);
    Wake();
  };

  const host = {
    write: (bytes) => page.term.write(bytes),
    take: (capacity) => queue.splice(0, capacity),
    // Until a key is queued (when onInput) or the time is up (never, below 0).
    wait: (timeout, onInput, done) => {
      if (onInput && queue.length > 0) {
        done();
        return;
      }
      const entry = { done, timer: undefined };
      if (timeout >= 0) {
        entry.timer = setTimeout(() => {
          if (waiter === entry) waiter = null;
          done();
        }, timeout);
      }
      if (onInput) waiter = entry;
    },
    end: (status) => {
      document.getElementById('end-text').textContent =
        `The run has ended with exit status ${status}.`;
      document.getElementById('end').hidden = false;
      document.body.dataset.status = String(status);
    },
  };

  const module = await createVardolin({
    vardolin: host,
    preRun: [(m) => { if (params.has('NO87')) m.ENV.NO87 = params.get('NO87'); }],
  });
  const palette = [];
  for (let n = 0; n < 16; ++n) palette.push(module._vardolin_pc_colour(n) >>> 0);

  if (page.term === null) {
    await document.fonts.load('24px PcFont');
    page.term = new Terminal({
      cols: kColumns, rows: kRows, fontFamily: 'PcFont, monospace', fontSize: 24,
      lineHeight: 1, letterSpacing: 0, theme: Theme(palette), scrollback: 0,
      drawBoldTextInBrightColors: false, minimumContrastRatio: 1, allowProposedApi: true,
      macOptionIsMeta: true,
    });
    page.term.open(document.getElementById('screen'));
    page.term.onData((text) => page.input(text));
    page.term.onBinary((text) => page.input(text));
    page.term.attachCustomKeyEventHandler((event) => {
      const sequence = ExtraKey(event);
      if (sequence === null) return true;
      event.preventDefault();
      page.input(sequence);
      return false;
    });
    window.vardolinTerminal = page.term;
  } else {
    page.term.reset();
  }
  page.input = Input;
  delete document.body.dataset.status;
  page.term.focus();
  module.callMain([]);
}

document.getElementById('again').addEventListener('click', () => { Start(); });
Start();
