// No answer is lost when the client and its web processes are killed at any
// moment after the student gave it: after the restart the open session
// resumes, the submission completes, and the service holds every answer with
// its last value. KILL_TRIALS runs the trial that many times (bench/ runs 50).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { CLIENT_BINARY, exitRecordingBinary, startService } from './lib/harness.mjs';
import { beginExam, PAGE_API_PORT, signedInClient } from './lib/page.mjs';
import { completedSession, control, eventually } from './lib/service-client.mjs';

const TRIALS = Number(process.env.KILL_TRIALS ?? 1);
const OPTION = '[role=button][aria-pressed]';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// The quiz's option questions, told apart by their text.
const QUESTIONS = [
  ['The SI unit of force', 'q-phy-1'],
  ['Sound travels faster', 'q-phy-2'],
];

/** A real click on the element the XPath names. */
async function clickPath(s, xpath) {
  const found = await s.cmd('POST', '/element', { using: 'xpath', value: xpath });
  assert.ok(found?.[ELEMENT], `no element for ${xpath}`);
  await s.cmd('POST', `/element/${found[ELEMENT]}/click`, {});
}

const button = (text) => `//button[normalize-space()='${text}']`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function readProc(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`);
  } catch {
    return null;
  }
}

function parentOf(pid) {
  const stat = readProc(pid, 'stat')?.toString();
  return stat ? Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) : null;
}

/** The client started with `dataHome`, its driver and every process below them. */
function clientProcesses(dataHome) {
  const pids = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
  const clients = pids.filter((pid) => {
    let exe = null;
    try {
      exe = fs.readlinkSync(`/proc/${pid}/exe`);
    } catch {
      return false;
    }
    const environ = readProc(pid, 'environ')?.toString().split('\0') ?? [];
    return exe === fs.realpathSync(CLIENT_BINARY) && environ.includes(`XDG_DATA_HOME=${dataHome}`);
  });
  const roots = new Set([...clients, ...clients.map(parentOf).filter(Boolean)]);
  const all = new Set(roots);
  let grew = true;
  while (grew) {
    grew = false;
    for (const pid of pids) {
      if (!all.has(pid) && all.has(parentOf(pid))) {
        all.add(pid);
        grew = true;
      }
    }
  }
  return { clients, all: [...all] };
}

function killHard(dataHome) {
  const { clients, all } = clientProcesses(dataHome);
  assert.ok(clients.length > 0, 'the client process was found');
  for (const pid of all) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Gone already.
    }
  }
  return all;
}

/** Clicks through the quiz: every option question gets an option, some get a second, later one. */
async function answerQuestions(s) {
  const given = new Map();
  for (let i = 0; i < 3; i++) {
    const text = await s.execute('return document.body.innerText');
    const question = QUESTIONS.find(([words]) => text.includes(words))?.[1];
    const count = await s.execute('return document.querySelectorAll(arguments[0]).length', [OPTION]);
    if (question && count > 0) {
      const picks = Math.random() < 0.5 ? [0] : [0, count - 1];
      for (const pick of picks) {
        await clickPath(s, `(//*[@role='button'][@aria-pressed])[${pick + 1}]`);
        given.set(question, String(pick));
      }
    }
    if (i < 2) await clickPath(s, button('Next'));
  }
  return given;
}

/** Every answer the service took, question id to its last value. */
async function answersTaken(origin) {
  const entries = (await control(origin, 'GET', 'log?operation=BulkUpdateExamSession')).filter((e) => e.outcome === 'ok');
  const taken = new Map();
  const walk = (value) => {
    if (Array.isArray(value)) value.forEach(walk);
    else if (value && typeof value === 'object') {
      if (typeof value.questionId === 'string' && typeof value.answer === 'string') taken.set(value.questionId, value.answer);
      Object.values(value).forEach(walk);
    }
  };
  entries.forEach((e) => walk(e.details));
  return taken;
}

describe('a client killed after an answer', () => {
  const cleanups = [];
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup().catch(() => {});
  });

  test(`loses no answer over ${TRIALS} kill trial(s)`, { timeout: TRIALS * 240_000 }, async () => {
    let lost = 0;
    const notes = [];
    // A trial the harness could not finish (the window or driver failing) is
    // counted apart from lost answers, and fails the run all the same.
    const unfinished = [];
    for (let trial = 0; trial < TRIALS; trial++) {
      const service = await startService({ port: PAGE_API_PORT });
      const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-kill-'));
      let client = null;
      try {
        client = await signedInClient({ dataHome });
        let s = client.session;
        await beginExam(s, 'Physics Quiz');
        await s.waitFor(`return document.body.innerText.includes('/3')`, { timeoutMs: 20_000 });
        const given = await answerQuestions(s);
        const delay = Math.floor(Math.random() * 1000);
        await sleep(delay);
        killHard(dataHome);
        await client.stop().catch(() => {});
        client = null;

        client = await signedInClient({ dataHome });
        s = client.session;
        await beginExam(s, 'Physics Quiz');
        await s.waitFor(`return document.body.innerText.includes('/3')`, { timeoutMs: 20_000 });
        await clickPath(s, `//header${button('Submit')}`);
        await s.waitFor('return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Submit CBT")');
        await clickPath(s, button('Submit CBT'));
        const quiz = (await control(service.origin, 'GET', 'sessions')).find((x) => x.examId === 'exam-physics-quiz');
        await completedSession(service.origin, quiz.id);
        const taken = await eventually(async () => answersTaken(service.origin), { what: 'the answers the service took' });
        for (const [questionId, answer] of given) {
          if (taken.get(questionId) !== answer) {
            lost++;
            notes.push(`trial ${trial}: killed ${delay} ms after the last click; ${questionId} gave ${answer}, service has ${taken.get(questionId)}`);
          }
        }
        console.log(`trial ${trial}: ${given.size} answers, killed after ${delay} ms, lost so far ${lost}`);
      } catch (error) {
        unfinished.push(`trial ${trial}: ${error.message.split('\n')[0]}`);
        console.log(`trial ${trial} did not finish: ${error.message.split('\n')[0]}`);
      } finally {
        await client?.stop().catch(() => {});
        await service.stop();
        fs.rmSync(dataHome, { recursive: true, force: true });
      }
    }
    console.log(`${TRIALS} trial(s): ${lost} answer(s) lost, ${unfinished.length} trial(s) unfinished`);
    assert.equal(lost, 0, notes.join('\n'));
    assert.deepEqual(unfinished, []);
  });
});

describe('a disk that refuses the copy of the answers', () => {
  let service;
  let client;
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-full-'));
  after(async () => {
    await client?.stop().catch(() => {});
    await service?.stop();
    fs.rmSync(dataHome, { recursive: true, force: true });
  });

  test('the save state says the answers are not kept on this device until a write succeeds', async () => {
    service = await startService({ port: PAGE_API_PORT });
    // Every write of the copy meets a full device.
    const appData = path.join(dataHome, 'com.pellomarin.secureclient');
    fs.mkdirSync(appData, { recursive: true });
    const partial = path.join(appData, '.answer-queue.json.partial');
    // A failed write removes its partial file, so the full device is put
    // back each time: the disk stays full until the test frees it.
    const fillDisk = () => {
      try {
        fs.symlinkSync('/dev/full', partial);
      } catch {
        // still in place
      }
    };
    fillDisk();
    const diskFull = setInterval(fillDisk, 10);
    // The answer stays queued: the service refuses every batch.
    await control(service.origin, 'POST', 'faults', {
      target: 'BulkUpdateExamSession',
      count: 1000,
      action: { type: 'http', status: 503 },
    });

    client = await signedInClient({ dataHome });
    const s = client.session;
    await beginExam(s, 'Physics Quiz');
    await s.waitFor(`return document.body.innerText.includes('/3')`, { timeoutMs: 20_000 });
    let answered = null;
    for (let i = 0; i < 3 && !answered; i++) {
      const text = await s.execute('return document.body.innerText');
      const question = QUESTIONS.find(([words]) => text.includes(words))?.[1];
      if (question) {
        await clickPath(s, `(//*[@role='button'][@aria-pressed])[1]`);
        answered = question;
      } else {
        await clickPath(s, button('Next'));
      }
    }
    assert.ok(answered, 'an option question was shown');
    const pill = "[...document.querySelectorAll('[role=status]')].map((e) => e.textContent + '|' + e.title).join(' / ')";
    await s.waitFor(`return (${pill}).includes('Not kept')`, { timeoutMs: 20_000 });
    assert.match(await s.execute(`return ${pill}`), /could not be kept on this device/);
    assert.equal(fs.existsSync(path.join(appData, 'answer-queue.json')), false);

    clearInterval(diskFull);
    fs.rmSync(partial, { force: true });
    const copy = path.join(appData, 'answer-queue.json');
    await eventually(async () => fs.existsSync(copy) && fs.readFileSync(copy, 'utf8').includes(`"questionId":"${answered}"`), {
      timeoutMs: 20_000,
      what: 'the copy written once the disk takes it',
    });
    await s.waitFor(`return !(${pill}).includes('Not kept')`, { timeoutMs: 20_000 });
  });
});

/** The queue folders' evidence files: none half-written, every item with its sidecar. */
function assertEvidenceIntact(dataHome) {
  const root = path.join(dataHome, 'com.pellomarin.secureclient');
  for (const kind of ['secure-exam-screen', 'secure-exam-webcam', 'secure-exam-audio']) {
    const dir = path.join(root, kind);
    if (!fs.existsSync(dir)) continue;
    for (const session of fs.readdirSync(dir)) {
      const files = fs.readdirSync(path.join(dir, session));
      assert.deepEqual(files.filter((f) => f.endsWith('.partial')), [], `${kind}/${session}`);
      for (const item of files.filter((f) => /^-?\d+\.(jpg|opus)$/.test(f))) {
        assert.ok(files.includes(item.replace(/\.\w+$/, '.json')), `${kind}/${session}/${item} has no sidecar`);
      }
    }
  }
}

/** The exit status the recording wrapper wrote once the client ended. */
const exitStatus = (file, what) =>
  eventually(() => fs.existsSync(file) && fs.readFileSync(file, 'utf8').trim(), { timeoutMs: 10_000, what });

/** Signs in, begins the quiz, answers, and ends the client with SIGTERM. */
async function answerThenTerminate(client) {
  const s = client.session;
  await beginExam(s, 'Physics Quiz');
  await s.waitFor(`return document.body.innerText.includes('/3')`, { timeoutMs: 20_000 });
  const given = await answerQuestions(s);
  const { clients } = clientProcesses(client.dataHome);
  assert.equal(clients.length, 1);
  process.kill(clients[0], 'SIGTERM');
  return given;
}

describe('a client ended by SIGTERM', () => {
  let service;
  let client;
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-term-'));
  const statusFile = path.join(dataHome, 'exit-status');
  /** Ends the client and the service of the last test and starts a service whose batches meet `action`. */
  async function freshServiceWhoseBatches(action) {
    await client?.stop().catch(() => {});
    client = null;
    await service.stop();
    service = await startService({ port: PAGE_API_PORT });
    await control(service.origin, 'POST', 'faults', { target: 'BulkUpdateExamSession', count: 1000, action });
  }
  after(async () => {
    await client?.stop().catch(() => {});
    await service?.stop();
    fs.rmSync(dataHome, { recursive: true, force: true });
  });

  test('sends the answers given just before it, exits 0 with the evidence kept, files no crash and resumes', async () => {
    service = await startService({ port: PAGE_API_PORT });
    client = await signedInClient({ dataHome, binary: exitRecordingBinary(statusFile) });
    const given = await answerThenTerminate(client);
    const status = await exitStatus(statusFile, 'the client to end after SIGTERM');
    assert.equal(status, '0');
    const taken = await answersTaken(service.origin);
    for (const [questionId, answer] of given) assert.equal(taken.get(questionId), answer, questionId);
    assertEvidenceIntact(dataHome);
    const crashes = path.join(dataHome, 'com.pellomarin.secureclient', 'crashes');
    assert.deepEqual(fs.existsSync(crashes) ? fs.readdirSync(crashes).filter((f) => f.endsWith('.json')) : [], []);
    await client.stop().catch(() => {});
    client = null;

    client = await signedInClient({ dataHome });
    const s = client.session;
    await beginExam(s, 'Physics Quiz');
    await s.waitFor(`return document.body.innerText.includes('/3')`, { timeoutMs: 20_000 });
  });

  test('keeps the answers on the device when the service refuses them', async () => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-term-refused-'));
    const exitFile = path.join(home, 'exit-status');
    try {
      // A service of its own, where the quiz has not begun yet.
      await freshServiceWhoseBatches({ type: 'http', status: 503 });
      client = await signedInClient({ dataHome: home, binary: exitRecordingBinary(exitFile) });
      const given = await answerThenTerminate(client);
      const status = await exitStatus(exitFile, 'the client to end after SIGTERM');
      assert.equal(status, '0');
      const copy = fs.readFileSync(path.join(home, 'com.pellomarin.secureclient', 'answer-queue.json'), 'utf8');
      for (const questionId of given.keys()) assert.ok(copy.includes(`"questionId":"${questionId}"`), questionId);
      assertEvidenceIntact(home);
    } finally {
      await client?.stop().catch(() => {});
      client = null;
      fs.rmSync(home, { recursive: true, force: true });
    }
  });

  test('a second signal ends it at once', async () => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-term-twice-'));
    const exitFile = path.join(home, 'exit-status');
    try {
      // The send at the first signal hangs for longer than the client waits.
      await freshServiceWhoseBatches({ type: 'delay', ms: 30_000 });
      client = await signedInClient({ dataHome: home, binary: exitRecordingBinary(exitFile) });
      await answerThenTerminate(client);
      await sleep(300);
      const [pid] = clientProcesses(home).clients;
      process.kill(pid, 'SIGTERM');
      const status = await exitStatus(exitFile, 'the client to end after the second SIGTERM');
      assert.equal(status, 'TERM', 'the second signal did not end the client at once');
    } finally {
      await client?.stop().catch(() => {});
      client = null;
      fs.rmSync(home, { recursive: true, force: true });
    }
  });
});

describe('a clock that steps back', () => {
  let service;
  let client;
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-clock-'));
  after(async () => {
    await client?.stop().catch(() => {});
    await service?.stop();
    fs.rmSync(dataHome, { recursive: true, force: true });
  });

  test('an answer changed after the page clock moved back an hour survives a kill and arrives after the restart', { timeout: 240_000 }, async () => {
    service = await startService({ port: PAGE_API_PORT });
    client = await signedInClient({ dataHome });
    let s = client.session;
    await beginExam(s, 'Physics Quiz');
    await s.waitFor(`return document.body.innerText.includes('/3')`, { timeoutMs: 20_000 });
    let answered = null;
    for (let i = 0; i < 3 && !answered; i++) {
      const text = await s.execute('return document.body.innerText');
      answered = QUESTIONS.find(([words]) => text.includes(words))?.[1] ?? null;
      if (!answered) await clickPath(s, button('Next'));
    }
    assert.ok(answered, 'an option question was shown');
    await clickPath(s, `(//*[@role='button'][@aria-pressed])[1]`);
    await eventually(async () => (await answersTaken(service.origin)).get(answered) === '0', { what: 'the first answer saved' });

    // A time correction puts the page's clock an hour back; saves are refused meanwhile.
    await control(service.origin, 'POST', 'faults', {
      target: 'BulkUpdateExamSession',
      count: 1000,
      action: { type: 'http', status: 503 },
    });
    await s.execute('const wallClock = Date.now; Date.now = () => wallClock() - 3600000;');
    const last = await s.execute('return document.querySelectorAll(arguments[0]).length - 1', [OPTION]);
    await clickPath(s, `(//*[@role='button'][@aria-pressed])[${last + 1}]`);
    const copy = path.join(dataHome, 'com.pellomarin.secureclient', 'answer-queue.json');
    await eventually(() => fs.existsSync(copy) && fs.readFileSync(copy, 'utf8').includes(`"answer":"${last}"`), {
      what: 'the change in the host copy',
    });
    // The webview writes local storage to disk shortly after a change.
    await sleep(2000);
    killHard(dataHome);
    await client.stop().catch(() => {});
    client = null;

    await control(service.origin, 'DELETE', 'faults');
    client = await signedInClient({ dataHome });
    s = client.session;
    await beginExam(s, 'Physics Quiz');
    await eventually(async () => (await answersTaken(service.origin)).get(answered) === String(last), {
      timeoutMs: 20_000,
      what: 'the changed answer at the service',
    });
  });
});
