// The page's web process dies in the middle of an exam: the host files a
// report of it and reloads the page, which goes back into the same exam with
// the session kept, and the answer still waiting on the device is sent. A
// page that keeps dying is not reloaded without end.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { CLIENT_BINARY, launchClient } from './lib/harness.mjs';
import { beginExam, click, pressButton, serviceForBlock, signedInClient } from './lib/page.mjs';
import { control, eventually } from './lib/service-client.mjs';

const QUEUE_KEY = 'answer-queue-storage';

/** Processes below this test process, as [pid, parent pid, command name, executable]. */
function processTree() {
  const rows = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      let exe = '';
      try {
        exe = fs.readlinkSync(`/proc/${name}/exe`);
      } catch {
        // a kernel thread or gone
      }
      rows.push({ pid: Number(name), ppid, comm, exe });
    } catch {
      // gone meanwhile
    }
  }
  const mine = new Set([process.pid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const r of rows) {
      if (!mine.has(r.pid) && mine.has(r.ppid)) {
        mine.add(r.pid);
        grew = true;
      }
    }
  }
  return rows.filter((r) => mine.has(r.pid));
}

/** The clients this test process started and that still run. */
function clients() {
  const binary = fs.realpathSync(CLIENT_BINARY);
  return processTree().filter((r) => r.exe === binary).map((r) => r.pid);
}

/** The client started since `before` (the pids of the clients seen then). */
function newClient(before) {
  return eventually(() => clients().find((pid) => !before.includes(pid)), { what: 'the new client' });
}

/** The web process of that client. */
function webProcess(client) {
  return processTree().find((r) => r.ppid === client && r.comm.startsWith('WebKitWebProces'))?.pid ?? null;
}

/** Seconds since the process started (start time in clock ticks of 1/100 s). */
function ageOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const started = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]) / 100;
    return Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]) - started;
  } catch {
    return 0;
  }
}

// A web process killed while it still starts up fails its launch instead of
// ending a page, so only one that has run for a while is killed: as a page
// that dies does.
async function killWebProcess(client, previous = null) {
  const pid = await eventually(() => {
    const found = webProcess(client);
    return found !== null && found !== previous && ageOf(found) >= 1.5 ? found : null;
  }, { timeoutMs: 30_000, what: 'a web process of the client that has run for a while' });
  process.kill(pid, 'SIGKILL');
  return pid;
}

/** Keys pressed on the client's window as a keyboard does (XTEST), the pointer over it. */
function pressKeysOnWindow(...keys) {
  const run = (...args) => {
    const r = spawnSync('xdotool', args, { encoding: 'utf8' });
    assert.equal(r.status, 0, `xdotool ${args.join(' ')}: ${r.stderr}`);
    return r.stdout.trim();
  };
  const id = run('search', '--onlyvisible', '--name', '^PelloMarin Proctored CBT$').split('\n')[0];
  run('mousemove', '--window', id, '20', '20');
  run('windowfocus', '--sync', id);
  run('key', '--delay', '150', ...keys);
}

const queuedAnswers = async (s) =>
  Object.values(
    JSON.parse((await s.execute('return localStorage.getItem(arguments[0])', [QUEUE_KEY])) ?? 'null')?.state?.answerQueue ?? {},
  );

const webProcessReports = async (origin) =>
  (await control(origin, 'GET', 'log?operation=ReportSecureClientCrash')).filter((e) =>
    // Later reports carry the log line of this one, so the kind itself is looked for.
    /"kind":"WEB_PROCESS_TERMINATED"/.test(JSON.stringify(e.details ?? {})),
  );

/**
 * Starts a client, handed to `keep` at once (so the block stops it whatever
 * follows), and takes it into the questions of the Physics Quiz; gives its pid.
 */
async function inPhysicsQuiz(origin, keep) {
  const before = clients();
  const client = await signedInClient({ env: { PM_API_ORIGIN: origin } });
  keep(client);
  const clientPid = await newClient(before);
  await beginExam(client.session, 'Physics Quiz');
  await client.session.waitFor(`return document.body.innerText.includes('/3')`, { timeoutMs: 15_000 });
  return clientPid;
}

describe('a web process that dies during an exam', () => {
  let client;
  const service = serviceForBlock(() => client);

  test('the page is back in the same exam, the kept answer arrives and one report is filed', async () => {
    const clientPid = await inPhysicsQuiz(service.origin, (c) => {
      client = c;
    });
    const s = client.session;
    const session = (await control(service.origin, 'GET', 'sessions')).find((x) => x.examId === 'exam-physics-quiz' && !x.endedAt);
    assert.ok(session, 'the exam has an open secure session');

    // The service takes no answer until the page has died, so the answer waits on the device.
    await control(service.origin, 'POST', 'faults', { target: 'BulkUpdateExamSession', count: 1000, action: { type: 'http', status: 503 } });
    let kept;
    for (let i = 0; i < 3 && !kept; i++) {
      if (await s.execute('return !!document.querySelector("[role=button][aria-pressed]")')) {
        await click(s, '[role=button][aria-pressed]');
        kept = await eventually(async () => (await queuedAnswers(s)).at(0), { what: 'the answer kept on the device' });
      } else {
        await pressButton(s, 'Next');
      }
    }
    assert.ok(kept, 'an option question was answered');
    const jwt = JSON.parse(await s.execute('return sessionStorage.getItem("pm.resumePoint")'))?.jwt;
    assert.ok(jwt, 'the page keeps where the student was for a reload');
    // Local storage reaches the storage process shortly after a change.
    await new Promise((r) => setTimeout(r, 1500));

    await control(service.origin, 'DELETE', 'log');
    await killWebProcess(clientPid);
    await control(service.origin, 'DELETE', 'faults');

    // WebDriver ends its session with the page's process, so what the page
    // does from here is seen where it arrives: on the service. The gate
    // resumes the open session and the questions come back with the answer
    // that waited on the device.
    const events = () => control(service.origin, 'GET', 'log?operation=LogSecureClientEvent');
    await eventually(async () => JSON.stringify(await events()).includes('RESUME_AFTER_CRASH'), {
      timeoutMs: 30_000,
      what: 'the resume of the open session',
    });
    await eventually(async () => {
      const sent = (await control(service.origin, 'GET', 'log?operation=BulkUpdateExamSession')).filter(
        (e) => e.outcome === 'ok' && e.signature?.result === 'ok',
      );
      return JSON.stringify(sent.map((e) => e.details)).includes(kept.questionId);
    }, { timeoutMs: 20_000, what: 'the kept answer on the service' });

    const sessions = (await control(service.origin, 'GET', 'sessions')).filter((x) => x.examId === 'exam-physics-quiz');
    assert.equal(sessions.length, 1, 'the open session was resumed, not a second one started');
    assert.equal(sessions[0].id, session.id);
    assert.equal(sessions[0].endedAt, null, 'the session is still open');
    // The screen recorder of before is kept, not refused as already running.
    assert.doesNotMatch(JSON.stringify(await events()), /DEVICE_LOST/);
    // The page came back to a kiosk still engaged, and the heartbeat is connected.
    const host = client.output.join('');
    assert.match(host.slice(host.indexOf("the page's web process ended")), /kiosk: entered again/);
    await eventually(async () => (await control(service.origin, 'GET', 'sessions')).find((x) => x.id === session.id)?.connectedSockets > 0, {
      what: 'the heartbeat connected',
    });

    const reports = await eventually(async () => {
      const found = await webProcessReports(service.origin);
      return found.length > 0 ? found : null;
    }, { what: 'the report of the dead web process' });
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal((await webProcessReports(service.origin)).length, 1, 'one report for one death');
    assert.match(JSON.stringify(reports[0].details), /crashed/);
    assert.match(JSON.stringify(reports[0].details), /exam-physics-quiz/);

    // The sign-in token kept for the reload never reaches the disk.
    const onDisk = [];
    const walk = (dir) => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        const p = path.join(dir, entry.name);
        if (entry.isDirectory()) walk(p);
        else if (entry.isFile() && fs.readFileSync(p).includes(jwt)) onDisk.push(p);
      }
    };
    walk(client.dataHome);
    assert.deepEqual(onDisk, []);
  });

  test('a page that dies again and again is reloaded three times, then the window shows its own message', async () => {
    await client?.stop();
    const before = clients();
    client = await launchClient({ env: { PM_API_ORIGIN: service.origin } });
    const clientPid = await newClient(before);
    await control(service.origin, 'DELETE', 'log');
    let previous = null;
    for (let death = 1; death <= 4; death++) previous = await killWebProcess(clientPid, previous);
    const reports = await eventually(async () => {
      const found = await webProcessReports(service.origin);
      return found.length === 4 ? found : null;
    }, { timeoutMs: 30_000, what: 'four reports' });
    const texts = reports.map((r) => JSON.stringify(r.details));
    assert.equal(texts.filter((t) => /the page was reloaded/.test(t)).length, 3);
    assert.equal(texts.filter((t) => /not reloaded again/.test(t)).length, 1);
    await eventually(() => client.output.join('').includes("showing the window's own message"), {
      what: 'the host message',
    });
    // The fourth death was not answered by a reload.
    await new Promise((r) => setTimeout(r, 3000));
    assert.equal(client.output.join('').match(/reloading the page/g)?.length, 3);
  });
});

// A fresh service: the exam has no open session from the tests above.
describe('a proctor ending the exam while the page is dead', () => {
  let client;
  const service = serviceForBlock(() => client);

  test("a proctor's termination while the window shows its own message is kept: trying again shows the terminated screen, no new session", async () => {
    const clientPid = await inPhysicsQuiz(service.origin, (c) => {
      client = c;
    });
    const session = await eventually(
      async () => (await control(service.origin, 'GET', 'sessions')).find((x) => x.examId === 'exam-physics-quiz' && !x.endedAt),
      { what: 'the open secure session' },
    );
    const output = () => client.output.join('');
    // Each leave of the kiosk gives the desktop's hot keys back, and says so.
    const kioskLeaves = (from) => output().slice(from).match(/hotkeys\(linux\): (symbolic hot keys restored|no system hot keys)/g)?.length ?? 0;

    let previous = null;
    for (let death = 1; death <= 4; death++) previous = await killWebProcess(clientPid, previous);
    await eventually(() => output().includes("showing the window's own message"), { timeoutMs: 30_000, what: 'the host message' });
    // The heartbeat still runs under the message, so the proctor's word reaches the host.
    await eventually(async () => (await control(service.origin, 'GET', 'sessions')).find((x) => x.id === session.id)?.connectedSockets > 0, {
      what: 'the heartbeat connected',
    });
    const terminatedAt = output().length;
    const sent = await control(service.origin, 'POST', `sessions/${session.id}/terminate`, { reason: 'proctor_ended' });
    assert.ok(sent.sockets > 0, 'the termination went out on the heartbeat channel');
    await eventually(() => output().includes('no page listens to secure-exam://terminated; kept for the next one'), {
      what: 'the termination kept for the next page',
    });
    await eventually(() => output().includes('it says so now'), { what: 'the message saying the exam was ended' });
    await eventually(() => kioskLeaves(terminatedAt) === 1, { what: 'the kiosk left' });

    await control(service.origin, 'DELETE', 'log');
    const tried = output().length;
    pressKeysOnWindow('Tab', 'Return');
    await eventually(() => output().slice(tried).includes('shell: the student asked to load the exam page again'), {
      what: 'Try again pressed',
    });
    // The page that comes back asks before it resumes and is handed the
    // termination (WebDriver's session ended with the first dead page, so
    // what the page does is seen on the host and the service): it goes to
    // the terminated screen, and the gate, which would resume or launch the
    // exam, never runs.
    await eventually(() => output().slice(tried).includes('bridge: handed the kept secure-exam://terminated to the page'), {
      timeoutMs: 30_000,
      what: 'the termination handed to the page',
    });
    await new Promise((r) => setTimeout(r, 5000));
    const sessions = (await control(service.origin, 'GET', 'sessions')).filter((x) => x.examId === 'exam-physics-quiz');
    assert.equal(sessions.length, 1, 'no new secure session was opened');
    assert.ok(sessions[0].endedAt, 'the session stays ended');
    const operations = (await control(service.origin, 'GET', 'log')).map((e) => e.operation);
    for (const launchStep of ['MyActiveSecureExamSession', 'IssueExamSecurityToken', 'ReissueExamSecurityToken', 'RedeemExamSecurityToken']) {
      assert.ok(!operations.includes(launchStep), `the page did not launch the exam again (${launchStep} in ${operations})`);
    }
    assert.doesNotMatch(output().slice(tried), /kiosk: entered again|hotkey tap installed/);
  });
});
