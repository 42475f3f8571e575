// Key-to-paint latency and start-up time of the page beside a floor page: a
// bare xterm.js terminal with the same options and font that answers each key
// with the bytes the program wrote for it, recorded from the page itself. The
// difference between the two is what the program and its glue add.

// Runs in every page of the measuring context before its scripts: notes when
// each key went down, wraps the terminal's write (to record what the page
// writes) and, on every render, checks whether the awaited screen is there
// (at first `startWant`: the time from the start of the page's navigation).
export function Instrument(startWant) {
  const probe = { keyAt: 0, want: null, took: null, writes: [], start: null, startWant };
  window.vardolinProbe = probe;
  addEventListener('keydown', (event) => { probe.keyAt = event.timeStamp; }, true);

  // Every listed [row, column, text] in place, and with `blank` every other
  // row empty.
  const Holds = (term, want) => {
    const buffer = term.buffer.active;
    const rows = [];
    for (let r = 0; r < term.rows; ++r) {
      rows.push(buffer.getLine(buffer.viewportY + r).translateToString(false).padEnd(term.cols));
    }
    const listed = new Set();
    for (const [row, column, text] of want.rows) {
      listed.add(row - 1);
      if (rows[row - 1].substr(column - 1, text.length) !== text) return false;
    }
    return !want.blank || rows.every((text, r) => listed.has(r) || text.trim() === '');
  };
  let term = null;
  Object.defineProperty(window, 'vardolinTerminal', {
    configurable: true,
    get: () => term,
    set: (created) => {
      term = created;
      const write = created.write.bind(created);
      created.write = (data, callback) => {
        probe.writes.push(typeof data === 'string' ? data : Array.from(data));
        write(data, callback);
      };
      created.onRender(() => {
        const now = performance.now();
        if (probe.startWant && Holds(created, probe.startWant)) {
          probe.start = now;
          probe.startWant = null;
        }
        if (probe.want && Holds(created, probe.want)) {
          probe.took = now - probe.keyAt;
          probe.want = null;
        }
      });
    },
  });
}

// The floor page: xterm.js, its style sheet and the page's font, the
// recorded first screen, and for the n-th key the n-th recorded answer.
export function FloorHtml(config) {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>floor</title>
<link rel="stylesheet" href="xterm.css"><link rel="stylesheet" href="pc-font.css">
</head><body><div id="screen"></div><p id="end-text"></p>
<script src="xterm.js"></script>
<script>
const config = ${JSON.stringify(config)};
const answers = config.answers.map((bytes) => new Uint8Array(bytes));
document.fonts.load(config.font).then(() => {
  const term = new Terminal(config.options);
  term.open(document.getElementById('screen'));
  window.vardolinTerminal = term;
  let next = 0;
  term.onData(() => { term.write(answers[next]); next = (next + 1) % answers.length; });
  term.write(new Uint8Array(config.start));
  term.focus();
});
</script></body></html>
`;
}

const Concat = (writes) => {
  const bytes = [];
  for (const w of writes) {
    if (typeof w === 'string') bytes.push(...new TextEncoder().encode(w));
    else bytes.push(...w);
  }
  return bytes;
};

// The options the floor's terminal copies from the page's.
const kOptionNames = ['cols', 'rows', 'fontFamily', 'fontSize', 'lineHeight', 'letterSpacing',
  'theme', 'scrollback', 'drawBoldTextInBrightColors', 'minimumContrastRatio', 'allowProposedApi',
  'macOptionIsMeta', 'cursorStyle', 'cursorBlink', 'screenReaderMode'];

// A frame of a 60 Hz display.
const kFrame = 1000 / 60;

// Presses a key `phase` (0-1) of a frame after a frame began, and gives the
// time from its keydown to the render that first shows `want`. A key lands
// anywhere in a frame; measuring at spread phases, the same ones on both
// pages, keeps the medians from depending on where the presses happened to fall.
export async function Press(page, key, want, wait, phase = 0) {
  await page.evaluate((w) => {
    window.vardolinProbe.took = null;
    window.vardolinProbe.writes = [];
    window.vardolinProbe.want = w;
  }, want);
  await page.evaluate((offset) => new Promise((done) => {
    requestAnimationFrame(() => setTimeout(done, offset));
  }), phase * kFrame);
  await page.keyboard.press(key);
  const took = await page.waitForFunction(() => window.vardolinProbe.took, null,
    { timeout: wait, polling: 5 });
  return took.jsonValue();
}

// The n-th of a sequence of phases that spreads evenly over a frame.
export const Phase = (n) => (n * 0.6180339887) % 1;

// Records the page's first screen and its answer to each key of `cycle`
// (an array of [key, want]), for the floor page.
export async function Record(page, cycle, wait) {
  const start = Concat(await page.evaluate(() => window.vardolinProbe.writes));
  const answers = [];
  for (const [key, want] of cycle) {
    await Press(page, key, want, wait);
    // Anything the program still writes for this key belongs to it.
    await page.waitForTimeout(150);
    answers.push(Concat(await page.evaluate(() => window.vardolinProbe.writes)));
  }
  const options = await page.evaluate((names) => {
    const all = window.vardolinTerminal.options;
    return Object.fromEntries(names.map((n) => [n, all[n]]));
  }, kOptionNames);
  return { start, answers, options };
}

export const Median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
