// Kiosk entry and exit in the real client window, through the page's bridge.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { invoke, launchClient } from './lib/harness.mjs';

describe('kiosk', () => {
  let client;
  before(async () => {
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
  });

  async function waitForRect(predicate) {
    const deadline = Date.now() + 10_000;
    let rect;
    while (Date.now() < deadline) {
      rect = await client.session.windowRect();
      if (predicate(rect)) return rect;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.fail(`window rect stayed ${JSON.stringify(rect)}`);
  }

  test('enter_kiosk covers the screen and leave_kiosk gives the window back', async () => {
    const s = client.session;
    assert.deepEqual(await invoke(s, 'enter_kiosk', {}), { ok: true, value: null });
    await waitForRect((r) => r.x === 0 && r.y === 0 && r.width === 1920 && r.height === 1080);
    assert.deepEqual(await invoke(s, 'enter_kiosk', {}), { ok: true, value: null }, 'entering again');

    assert.deepEqual(await invoke(s, 'leave_kiosk', {}), { ok: true, value: null });
    await waitForRect((r) => r.width === 1280 && r.height === 800);
  });

  test('set_focus_observer takes a boolean only', async () => {
    const s = client.session;
    assert.deepEqual(await invoke(s, 'set_focus_observer', { enabled: true }), { ok: true, value: null });
    assert.deepEqual(await invoke(s, 'set_focus_observer', { enabled: false }), { ok: true, value: null });
    const bad = await invoke(s, 'set_focus_observer', { enabled: 'yes' });
    assert.equal(bad.ok, false);
    assert.match(bad.error, /^invalid args `enabled` for command `set_focus_observer`/);
  });
});
