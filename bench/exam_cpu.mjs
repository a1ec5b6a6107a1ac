// The client's cost while a student sits in an exam, in the real window at
// full screen with the heartbeat and the recorders running against the local
// exam service:
//   - at rest: the share of one core used by the client and its web
//     processes while the student only reads (the recording dot pulsing and
//     the countdown running);
//   - typing: the same share while the student types a written answer at a
//     steady pace, keys sent through the X server as a keyboard's are, beside
//     a stock browser (Debian's Chromium in kiosk mode, bench/stock_browser.mjs)
//     showing the same page with a scripted host behind its bridge and no
//     recorders or heartbeat, signed in and typing into the same answer the
//     same way (the goal is a ratio to its figure), and beside a floor: a
//     bare WebKitGTK window with one editable area fed the same keys;
//   - key to paint: how long each press takes to show, with the slowest, in
//     the client, the browser and the floor;
//   - at rest in the answer: the share at rest after the typing, the caret
//     still in the answer (its blink repaints the page as the clock does);
//   - memory: the client's proportional set size, and its anonymous part,
//     after the first minute of typing and after a rest that follows it.
// Run through bench/exam-cpu (own network namespace and X server). The
// phases' lengths are settings (seconds), so a quick run can be had too. The
// microphone is a sound server of the bench's own with a steady tone, so the
// audio recorder encodes all through, as it does for a student.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { invoke, startService } from '../tests/e2e/lib/harness.mjs';
import { beginExam, openTheoryAnswer, PAGE_API_PORT, signedInClient, signIn } from '../tests/e2e/lib/page.mjs';
import { control, eventually, openSecureSession } from '../tests/e2e/lib/service-client.mjs';
import { browserVersion, launchBrowser, servePage } from './stock_browser.mjs';

const seconds = (name, fallback) => Number(process.env[name] ?? fallback) * 1000;
const SETTLE_MS = seconds('PM_BENCH_SETTLE_S', 5);
const REST_MS = seconds('PM_BENCH_REST_S', 300);
const TYPING_MS = seconds('PM_BENCH_TYPING_S', 1800);
const AFTER_TYPING_MS = seconds('PM_BENCH_AFTER_TYPING_S', 300);
const FLOOR_MS = seconds('PM_BENCH_FLOOR_S', 300);
const BROWSER_MS = seconds('PM_BENCH_BROWSER_S', 300);
// xdotool's delay gives a key every half of it here (333 ms typed six keys a
// second), so this types about three keys a second.
const KEY_DELAY_MS = 667;
const REST_GOAL_PERCENT = 1.0;
const TYPING_GOAL_RATIO = 0.5;
const SLOW_KEY_MS = 50;
const P99_GOAL_MS = 12;
const MEMORY_GOAL = 0.1;
const TICKS_PER_SECOND = 100; // USER_HZ on Linux
const PSS_SAMPLE_MS = 5000;

const here = path.dirname(fileURLToPath(import.meta.url));
const KEY_PROBE = path.join(here, 'key_probe.js');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every process whose environment holds `marker` (the client and WebKit's
// helpers inherit it, as the browser's processes do) and every process they
// started, except the drivers that started them. The browser's helpers
// overwrite their environment with the process titles they show, so only
// their ancestry tells that they are the browser's.
function processesWith(marker) {
  const all = new Map();
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const parent = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
      const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      // The browser's helpers share one name; their kind tells them apart.
      const kind = /[\0 ]--type=([^\0 ]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'))?.[1];
      const marked = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(marker);
      all.set(pid, { pid, parent, comm, label: kind ? `${comm} ${kind}` : comm, marked });
    } catch {
      // gone, or not ours to read
    }
  }
  const ours = (p, depth = 0) => p.marked || (depth < 64 && all.has(p.parent) && ours(all.get(p.parent), depth + 1));
  return [...all.values()]
    .filter((p) => ours(p) && !['WebKitWebDriver', 'chromedriver', 'xdotool'].includes(p.comm))
    .map(({ pid, label }) => ({ pid, comm: label }));
}

// User and system time of one process, in clock ticks.
function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return null;
  }
}

// A process's proportional set size, and the anonymous part of it (heaps,
// stacks: the pages no other program shares), in KiB.
function pssKiB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
    return { pss: field('Pss'), anon: field('Pss_Anon') };
  } catch {
    return { pss: 0, anon: 0 };
  }
}

// The shared pages of a library count less while other programs map it too,
// so the whole figure moves with what else runs; the anonymous part does not.
function memorySample(marker) {
  const sample = { pss: 0, anon: 0, byProcess: {} };
  for (const p of processesWith(marker)) {
    const { pss, anon } = pssKiB(p.pid);
    sample.pss += pss / 1024;
    sample.anon += anon / 1024;
    sample.byProcess[p.comm] = (sample.byProcess[p.comm] ?? 0) + anon / 1024;
  }
  return sample;
}

// The threads of one process with their names and clock ticks.
function threadTicks(pid) {
  const threads = new Map();
  try {
    for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
      const comm = fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
      threads.set(tid, { comm, ticks: cpuTicks(`${pid}/task/${tid}`) });
    }
  } catch {
    // the process ended
  }
  return threads;
}

/**
 * The share of one core that the processes with `marker` use while `during`
 * runs, with the busiest threads of each process.
 */
async function cpuShare(marker, during) {
  const sample = () =>
    new Map(
      processesWith(marker).map((p) => [p.pid, { comm: p.comm, ticks: cpuTicks(p.pid), threads: threadTicks(p.pid) }]),
    );
  const first = sample();
  const started = process.hrtime.bigint();
  await during();
  const last = sample();
  const elapsed = Number(process.hrtime.bigint() - started) / 1e9;
  let total = 0;
  const rows = [];
  for (const [pid, now] of last) {
    const before = first.get(pid);
    if (now.ticks === null || !before || before.ticks === null) continue;
    const share = ((now.ticks - before.ticks) / TICKS_PER_SECOND / elapsed) * 100;
    total += share;
    rows.push(`    ${now.comm.padEnd(22)} pid ${pid.padEnd(8)} ${share.toFixed(2).padStart(7)} %`);
    const threads = [];
    for (const [tid, thread] of now.threads) {
      const was = before.threads.get(tid);
      if (!was || thread.ticks === null || was.ticks === null) continue;
      threads.push([thread.comm, ((thread.ticks - was.ticks) / TICKS_PER_SECOND / elapsed) * 100]);
    }
    threads.sort((a, b) => b[1] - a[1]);
    for (const [comm, threadShare] of threads.slice(0, 4)) {
      if (threadShare > 0) rows.push(`      thread ${comm.padEnd(20)} ${threadShare.toFixed(2).padStart(7)} %`);
    }
  }
  return { total, rows, elapsed };
}

// Words to type: lower-case letters and blanks, nothing that a key binding takes.
const WORDS = 'the triangle has sides of three four and five so its area is six square units'.split(' ');
function typingText(chars) {
  let text = '';
  for (let i = 0; text.length < chars; i += 1) text += `${WORDS[i % WORDS.length]} `;
  return text.slice(0, chars);
}

/** Types at a steady pace through the X server for `ms`, in chunks; returns the characters typed. */
async function typeFor(ms) {
  const deadline = Date.now() + ms;
  let typed = 0;
  while (Date.now() < deadline) {
    const chars = Math.max(1, Math.min(30, Math.floor((deadline - Date.now()) / KEY_DELAY_MS)));
    const chunk = typingText(chars);
    // Not spawnSync: the memory samples are taken while the keys go in.
    const status = await new Promise((resolve, reject) => {
      const run = spawn('xdotool', ['type', '--delay', String(KEY_DELAY_MS), '--', chunk], { stdio: 'inherit' });
      run.once('error', reject);
      run.once('exit', resolve);
    });
    if (status !== 0) throw new Error(`xdotool type failed (${status})`);
    typed += chunk.length;
  }
  return typed;
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function latencyLine(label, times) {
  const sorted = [...times].sort((a, b) => a - b);
  const slow = sorted.filter((t) => t > SLOW_KEY_MS).length;
  return (
    `  ${label}: ${sorted.length} presses, median ${percentile(sorted, 50).toFixed(1)} ms, ` +
    `p99 ${percentile(sorted, 99).toFixed(1)} ms (goal below ${P99_GOAL_MS}), ` +
    `slowest ${(sorted.at(-1) ?? NaN).toFixed(1)} ms, ${slow} over ${SLOW_KEY_MS} ms (goal none)`
  );
}

/** A sound server whose default source is a steady tone; its address for PULSE_SERVER. */
async function startSoundServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-bench-pulse-'));
  const run = path.join(dir, 'run');
  fs.mkdirSync(run, { mode: 0o700 });
  fs.mkdirSync(path.join(dir, 'home'));
  const config = path.join(dir, 'default.pa');
  fs.writeFileSync(
    config,
    [
      'load-module module-native-protocol-unix auth-anonymous=1',
      'load-module module-null-sink sink_name=out',
      'load-module module-sine-source source_name=tone rate=44100 frequency=440',
      'set-default-source tone',
      '',
    ].join('\n'),
  );
  const daemon = spawn(
    'pulseaudio',
    ['-n', '-F', config, '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes', '--log-target=stderr', '--log-level=error'],
    { env: { ...process.env, XDG_RUNTIME_DIR: run, HOME: path.join(dir, 'home'), PULSE_SERVER: '' }, stdio: 'inherit' },
  );
  const socket = path.join(run, 'pulse', 'native');
  await eventually(async () => fs.existsSync(socket), { timeoutMs: 10_000, what: 'the sound server' });
  return {
    address: `unix:${socket}`,
    stop: () => {
      daemon.kill('SIGTERM');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Types into the written answer that has the caret for `ms`, with the key
 * probe in the page, and checks that the answer shows what was typed; the
 * share of a core that the processes with `marker` used meanwhile, each key's
 * time to its frame and the page's own work per key.
 */
async function typeIntoAnswer(s, marker, ms) {
  await s.execute(fs.readFileSync(KEY_PROBE, 'utf8'));
  const times = [];
  const work = [];
  const collect = async () => {
    const taken = await s.execute('return [window.__keyTimes.splice(0), window.__inputWork.splice(0)]');
    times.push(...taken[0]);
    work.push(...taken[1]);
  };
  let typed = 0;
  const typing = await cpuShare(marker, async () => {
    for (let left = ms; left > 0; left -= 60_000) {
      typed += await typeFor(Math.min(60_000, left));
      await collect();
    }
  });
  await sleep(1000);
  await collect();
  const shown = await s.execute(`return document.querySelector('.lite-editor-content')?.innerText.length ?? 0`);
  if (shown < typed * 0.99) throw new Error(`the answer shows ${shown} of ${typed} typed characters`);
  return { typing, times, work, typed };
}

/** The client mid-exam: at rest, then typing in the written answer, then at rest again. */
async function measureClient() {
  const service = await startService({ port: PAGE_API_PORT });
  const sound = await startSoundServer();
  let client;
  try {
    client = await signedInClient({ env: { PULSE_SERVER: sound.address } });
    const s = client.session;
    const marker = `XDG_DATA_HOME=${client.dataHome}`;
    // The seeded mock lasts 30 minutes; every phase must fit in the session, with room to spare.
    const minutes = Math.ceil((SETTLE_MS + REST_MS + TYPING_MS + AFTER_TYPING_MS) / 60_000) + 10;
    await control(service.origin, 'POST', 'exams/exam-maths-mock/duration', { minutes });
    await beginExam(s, 'Mathematics Mock');
    await openSecureSession(service.origin, 'exam-maths-mock');
    await s.waitFor(`return document.body.innerText.includes('Q1/5')`, { timeoutMs: 30_000 });
    await eventually(
      async () => {
        const r = await s.windowRect();
        return r.width === 1920 && r.height === 1080;
      },
      { timeoutMs: 30_000, what: 'the exam window over the whole screen' },
    );
    // The rest figure counts only with the dot pulsing: its opacity must change.
    const opacity = () =>
      s.execute(`const dot = document.querySelector('[data-testid=recording-dot]');
                 return dot ? getComputedStyle(dot).opacity : null;`);
    const pulse = new Set();
    for (const started = Date.now(); pulse.size < 2 && Date.now() - started < 10_000; ) {
      pulse.add(await opacity());
      await sleep(100);
    }
    if (pulse.size < 2 || pulse.has(null)) throw new Error(`the recording dot is not pulsing: ${[...pulse].join(' ')}`);
    for (const recorder of ['audio', 'screen']) {
      const status = await invoke(s, `${recorder}_queue_status`, {});
      if (status.value?.recording !== true) throw new Error(`the ${recorder} recorder is not recording: ${JSON.stringify(status)}`);
    }

    await sleep(SETTLE_MS);
    const rest = await cpuShare(marker, () => sleep(REST_MS));

    await openTheoryAnswer(s);
    // Memory moves with each garbage collection, so each figure is the median
    // of samples taken every few seconds over a minute.
    const pss = [];
    const sampler = setInterval(() => pss.push([Date.now(), memorySample(marker)]), PSS_SAMPLE_MS);
    const median = (values) => percentile([...values].sort((a, b) => a - b), 50);
    const medianPss = (from, to) => {
      const inside = pss.filter(([at]) => at >= from && at < to).map(([, sample]) => sample);
      const byProcess = {};
      for (const comm of new Set(inside.flatMap((sample) => Object.keys(sample.byProcess)))) {
        byProcess[comm] = median(inside.map((sample) => sample.byProcess[comm] ?? 0));
      }
      return { pss: median(inside.map((x) => x.pss)), anon: median(inside.map((x) => x.anon)), byProcess };
    };
    const typingStarted = Date.now();
    let afterFirstMinute;
    let afterRest;
    try {
      const { typing, times, work, typed } = await typeIntoAnswer(s, marker, TYPING_MS);
      // The student thinking with the caret still in the answer, blinking.
      const restInAnswer = await cpuShare(marker, () => sleep(AFTER_TYPING_MS));
      const end = Date.now();
      // The second minute of typing (the first while the page warms up), and the last minute of the rest.
      afterFirstMinute = medianPss(typingStarted + 60_000, typingStarted + 120_000);
      afterRest = medianPss(end - 60_000, end);
      return { rest, restInAnswer, typing, times, work, typed, afterFirstMinute, afterRest };
    } finally {
      clearInterval(sampler);
    }
  } finally {
    await client?.stop();
    await service?.stop();
    sound.stop();
  }
}

/** The same keys into a bare WebKitGTK window with one editable area. */
async function measureFloor() {
  const marker = `PM_BENCH_FLOOR=${process.pid}`;
  const child = spawn('/usr/bin/python3', [path.join(here, 'bare_editor.py'), KEY_PROBE], {
    env: { ...process.env, PM_BENCH_FLOOR: String(process.pid) },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  let out = '';
  child.stdout.on('data', (d) => {
    out += d.toString();
  });
  try {
    await eventually(async () => out.includes('ready'), { timeoutMs: 30_000, what: 'the bare editor window' });
    await sleep(SETTLE_MS);
    const typing = await cpuShare(marker, () => typeFor(FLOOR_MS));
    const done = new Promise((resolve) => child.once('exit', resolve));
    child.stdin.end();
    await done;
    const line = out.split('\n').find((l) => l.startsWith('['));
    return { typing, times: line ? JSON.parse(line) : [] };
  } finally {
    child.kill('SIGKILL');
  }
}

/**
 * The stock browser on the same page, with the scripted host and nothing
 * behind it: signed in, the exam begun and the written answer opened as for
 * the client, then the same keys for PM_BENCH_BROWSER_S.
 */
async function measureBrowser() {
  const page = await servePage();
  const service = await startService({ port: PAGE_API_PORT, env: { PAGE_ORIGIN: page.origin } });
  const marker = `PM_BENCH_BROWSER=${process.pid}`;
  let browser;
  try {
    browser = await launchBrowser({ pageOrigin: page.origin, env: { PM_BENCH_BROWSER: String(process.pid) } });
    const s = browser.session;
    await signIn(s);
    const minutes = Math.ceil((SETTLE_MS + BROWSER_MS) / 60_000) + 10;
    await control(service.origin, 'POST', 'exams/exam-maths-mock/duration', { minutes });
    await beginExam(s, 'Mathematics Mock');
    await openSecureSession(service.origin, 'exam-maths-mock');
    await openTheoryAnswer(s);
    await sleep(SETTLE_MS);
    return await typeIntoAnswer(s, marker, BROWSER_MS);
  } finally {
    await browser?.stop();
    await service?.stop();
    await page.stop();
  }
}

const client = await measureClient();
const floor = await measureFloor();
const version = browserVersion();
const browser = await measureBrowser();

console.log(`client mid-exam, 1920x1080, screen and audio recorders and heartbeat on:`);
console.log(`  at rest over ${client.rest.elapsed.toFixed(0)} s (recording dot pulsing, countdown running):`);
for (const row of client.rest.rows) console.log(row);
console.log(
  `  at rest, client processes total ${client.rest.total.toFixed(2)} % of one core (goal at most ${REST_GOAL_PERCENT} %)`,
);
console.log(
  `  at rest after the typing, the caret blinking in the answer, over ${client.restInAnswer.elapsed.toFixed(0)} s: ` +
    `client processes total ${client.restInAnswer.total.toFixed(2)} % of one core`,
);
console.log(
  `  typing ${client.typed} characters over ${client.typing.elapsed.toFixed(0)} s ` +
    `(${(client.typed / client.typing.elapsed).toFixed(1)} keys a second):`,
);
for (const row of client.typing.rows) console.log(row);
console.log(
  `  typing, client processes total ${client.typing.total.toFixed(2)} % of one core; ` +
    `floor (bare WebKitGTK editor) ${floor.typing.total.toFixed(2)} % over ${floor.typing.elapsed.toFixed(0)} s, ` +
    `client / bare editor ${(client.typing.total / floor.typing.total).toFixed(2)}`,
);
console.log(
  `  browser (${version}, kiosk, same page, scripted host, no recorders): typing ${browser.typed} characters ` +
    `over ${browser.typing.elapsed.toFixed(0)} s (${(browser.typed / browser.typing.elapsed).toFixed(1)} keys a second):`,
);
for (const row of browser.typing.rows) console.log(row);
console.log(
  `  typing, browser processes total ${browser.typing.total.toFixed(2)} % of one core; ` +
    `ratio client / browser ${(client.typing.total / browser.typing.total).toFixed(2)} (goal at most ${TYPING_GOAL_RATIO})`,
);
console.log(latencyLine('key to paint, client', client.times));
console.log(latencyLine('key to paint, browser', browser.times));
console.log(latencyLine('key to paint, floor (bare editor)', floor.times));
{
  const sorted = [...client.work].sort((a, b) => a - b);
  console.log(
    `  the page's own work per key (input listeners, the answer recorded, queued and drawn): ` +
      `mean ${(sorted.reduce((a, b) => a + b, 0) / sorted.length).toFixed(2)} ms (the page's clock counts whole ms), ` +
      `p99 ${percentile(sorted, 99).toFixed(1)} ms`,
  );
}
const memoryLine = (label, key) => {
  const first = client.afterFirstMinute[key];
  const last = client.afterRest[key];
  return (
    `  memory (${label}, medians over a minute): ${first.toFixed(1)} MiB in the second minute of typing, ` +
    `${last.toFixed(1)} MiB in the last minute of the rest; ${((last / first - 1) * 100).toFixed(1)} % ` +
    `(goal within ${MEMORY_GOAL * 100} %)`
  );
};
console.log(memoryLine('PSS', 'pss'));
console.log(memoryLine('anonymous part of the PSS', 'anon'));
for (const [comm, first] of Object.entries(client.afterFirstMinute.byProcess)) {
  const last = client.afterRest.byProcess[comm] ?? NaN;
  console.log(`    ${comm.padEnd(20)} anonymous ${first.toFixed(1)} MiB, then ${last.toFixed(1)} MiB`);
}
