// What another application can push into the exam window with the mouse:
// nothing by drag and drop, and no menu of WebKit's own on a right click.
// Driven through the X server as a person's mouse and keyboard would.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { launchClient } from './lib/harness.mjs';
import { click, find } from './lib/page.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const xdotool = (...args) => {
  const run = spawnSync('xdotool', args, { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${run.stderr}`);
};

// The drag source of drag_source.py, with its lines read as they come.
function dragSource(kind, value) {
  const child = spawn('/usr/bin/python3', [path.join(HERE, 'drag_source.py'), kind, value, '1500', '100'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = [];
  const waiting = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    for (const w of waiting.splice(0)) w();
  });
  return {
    async next(what) {
      const deadline = Date.now() + 20_000;
      while (lines.length === 0) {
        if (Date.now() > deadline) throw new Error(`drag source: no "${what}" line`);
        await new Promise((r) => {
          waiting.push(r);
          setTimeout(r, 500);
        });
      }
      return lines.shift();
    },
    stop: () => child.kill('SIGKILL'),
  };
}

// Presses on the drag source and lets go over (x, y) of the screen, in steps.
function dragTo(x, y) {
  xdotool('mousemove', '1560', '150', 'mousedown', '1');
  for (const [px, py] of [[1540, 160], [1450, 200], [1200, 300], [x + 40, y + 20], [x + 5, y + 2], [x, y]]) {
    xdotool('mousemove', String(px), String(py));
  }
  xdotool('mousemove', String(x + 1), String(y + 1));
  xdotool('mouseup', '1');
}

describe('input from outside the exam window', () => {
  let client;
  let server;
  let requests = 0;
  let origin;

  before(async () => {
    server = http.createServer((req, res) => {
      requests += 1;
      res.end('dropped page');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    origin = `http://127.0.0.1:${server.address().port}`;
    client = await launchClient();
    await client.session.waitFor('return !!document.querySelector("input[autocomplete=username]")');
    await client.session.execute(`window.__pasted = 0; window.addEventListener('paste', () => { window.__pasted += 1; });`);
  });

  after(async () => {
    await client?.stop();
    server?.close();
  });

  // The centre of an element, in screen pixels (the window has no frame here).
  async function centreOf(css) {
    const s = client.session;
    const id = await find(s, css);
    const r = await s.cmd('GET', `/element/${id}/rect`);
    const w = await s.windowRect();
    return [Math.round(w.x + r.x + r.width / 2), Math.round(w.y + r.y + r.height / 2)];
  }

  test('text dragged from another application is not inserted, and the drop reaches the page as a paste', async () => {
    const source = dragSource('text', 'dragged-in-answer');
    try {
      assert.equal(await source.next('ready'), 'ready');
      const [x, y] = await centreOf('input[autocomplete=username]');
      dragTo(x, y);
      assert.equal(await source.next('drag end'), 'refused');
      await client.session.waitFor('return window.__pasted === 1');
      const value = await client.session.execute('return document.querySelector("input[autocomplete=username]").value');
      assert.equal(value, '');
    } finally {
      source.stop();
    }
  });

  test('a dropped web link is refused before any request is made', async () => {
    const source = dragSource('uri', `${origin}/dropped`);
    try {
      assert.equal(await source.next('ready'), 'ready');
      const [x, y] = await centreOf('h1, h2');
      dragTo(x, y);
      assert.equal(await source.next('drag end'), 'refused');
      await client.session.waitFor('return window.__pasted === 2');
      assert.equal(requests, 0);
      assert.match(await client.session.url(), /^pmapp:\/\/localhost\//);
    } finally {
      source.stop();
    }
  });

  test('a right click opens no menu: the next letter still reaches the field', async () => {
    const s = client.session;
    await click(s, 'input[autocomplete=username]');
    const [x, y] = await centreOf('input[autocomplete=username]');
    xdotool('mousemove', String(x), String(y), 'click', '3');
    xdotool('type', 'z');
    await s.waitFor('return document.querySelector("input[autocomplete=username]").value.endsWith("z")', {
      timeoutMs: 10_000,
    });
  });
});
