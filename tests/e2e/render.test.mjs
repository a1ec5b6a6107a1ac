// How the real window paints on a machine without a GPU (this X server
// renders OpenGL in software): the webview does not composite through the
// software renderer and says so once, and the exam header's recording dot
// pulses in steps instead of repainting at full frame rate.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { beginExam, serviceForBlock, signedInClient } from './lib/page.mjs';
import { eventually, openSecureSession } from './lib/service-client.mjs';

describe('painting without a GPU', () => {
  let client;
  const service = serviceForBlock(() => client);
  before(async () => {
    client = await signedInClient();
  });

  test('the software OpenGL renderer is named once and compositing stays off', async () => {
    const lines = await eventually(
      () => {
        const found = client.output.join('').split('\n').filter((l) => l.includes('shell: OpenGL renderer') || l.includes('shell: no OpenGL renderer'));
        return found.length > 0 ? found : null;
      },
      { timeoutMs: 30_000, what: 'the log line naming the renderer' },
    );
    assert.equal(lines.length, 1, lines.join('\n'));
    assert.match(lines[0], /shell: (OpenGL renderer ".*(llvmpipe|softpipe|swrast).*" draws in software|no OpenGL renderer available); webview compositing off/);
  });

  test('the recording dot of the exam header pulses a few times a second, not every frame', async () => {
    const s = client.session;
    await beginExam(s, 'Mathematics Mock');
    await openSecureSession(service.origin, 'exam-maths-mock');
    const dot = await s.waitFor(
      `const dot = document.querySelector('[data-testid=recording-dot]');
       if (!dot) return null;
       return { animation: getComputedStyle(dot).animationName, title: dot.parentElement.getAttribute('title') };`,
      { timeoutMs: 30_000 },
    );
    assert.equal(dot.title, 'Your microphone and camera are recording during this CBT.');
    // A CSS animation, stepped or not, keeps the page repainting every frame.
    assert.equal(dot.animation, 'none');
    // Sampled for three seconds at least, until it has changed: the dot
    // really pulses, in a few steps a second.
    const samples = [];
    const started = Date.now();
    while (Date.now() - started < 3000 || (new Set(samples).size < 2 && Date.now() - started < 15_000)) {
      samples.push(await s.execute(`return getComputedStyle(document.querySelector('[data-testid=recording-dot]')).opacity`));
      await new Promise((r) => setTimeout(r, 20));
    }
    const seconds = (Date.now() - started) / 1000;
    const changes = samples.filter((o, i) => i > 0 && o !== samples[i - 1]).length;
    assert.ok(new Set(samples).size >= 2, `the dot pulses: ${samples.join(' ')}`);
    assert.ok(changes <= 3 * seconds, `${changes} changes in ${seconds} s: ${samples.join(' ')}`);
  });
});
