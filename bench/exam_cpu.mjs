// The client's CPU while a student sits in an exam: the real window at full
// screen with the header's recording dot pulsing, the heartbeat and the
// recorders running against the local exam service. Prints the share of one
// core used by the client and its web processes over a quiet stretch.
// Run through bench/exam-cpu (own network namespace and X server).
import fs from 'node:fs';
import { startService } from '../tests/e2e/lib/harness.mjs';
import { beginExam, PAGE_API_PORT, signedInClient } from '../tests/e2e/lib/page.mjs';
import { eventually, openSecureSession } from '../tests/e2e/lib/service-client.mjs';

const SETTLE_MS = Number(process.env.PM_BENCH_SETTLE_MS ?? 5_000);
const MEASURE_MS = Number(process.env.PM_BENCH_MEASURE_MS ?? 20_000);
const GOAL_PERCENT = 5;
const TICKS_PER_SECOND = 100; // USER_HZ on Linux

// Every process started for this client (the client and WebKit's helpers
// inherit its data directory), except the driver that started it.
function clientProcesses(dataHome) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const env = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (!env.includes(`XDG_DATA_HOME=${dataHome}`)) continue;
      const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (comm === 'WebKitWebDriver') continue;
      found.push({ pid, comm });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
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

function sample(dataHome) {
  return new Map(clientProcesses(dataHome).map((p) => [p.pid, { comm: p.comm, ticks: cpuTicks(p.pid) }]));
}

const service = await startService({ port: PAGE_API_PORT });
let client;
try {
  client = await signedInClient();
  const s = client.session;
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
  // The measure counts only with the dot pulsing: its opacity must change.
  const opacity = () =>
    s.execute(`const dot = document.querySelector('[data-testid=recording-dot]');
               return dot ? getComputedStyle(dot).opacity : null;`);
  const pulse = new Set();
  for (const started = Date.now(); pulse.size < 2 && Date.now() - started < 10_000; ) {
    pulse.add(await opacity());
    await new Promise((r) => setTimeout(r, 100));
  }
  if (pulse.size < 2 || pulse.has(null)) throw new Error(`the recording dot is not pulsing: ${[...pulse].join(' ')}`);

  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const first = sample(client.dataHome);
  const started = process.hrtime.bigint();
  await new Promise((r) => setTimeout(r, MEASURE_MS));
  const last = sample(client.dataHome);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;

  let total = 0;
  const rows = [];
  for (const [pid, now] of last) {
    const before = first.get(pid);
    if (now.ticks === null || !before || before.ticks === null) continue;
    const share = ((now.ticks - before.ticks) / TICKS_PER_SECOND / seconds) * 100;
    total += share;
    rows.push(`  ${now.comm.padEnd(22)} pid ${pid.padEnd(8)} ${share.toFixed(1).padStart(6)} %`);
  }
  console.log(`mid-exam CPU, 1920x1080, recording dot pulsing, over ${seconds.toFixed(1)} s:`);
  for (const row of rows) console.log(row);
  console.log(`  client processes total  ${total.toFixed(1).padStart(6)} % of one core (goal below ${GOAL_PERCENT} %)`);
} finally {
  await client?.stop();
  await service?.stop();
}
