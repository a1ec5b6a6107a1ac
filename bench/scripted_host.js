// A healthy host behind the page's bridge, for the page in a stock browser:
// it stands in for the message handler the bridge posts to (the secret, then
// the call's JSON; a promise of the reply's JSON text) and answers every
// command of sign-in, the exam list, the secure launch gate and the exam as
// the desktop host does when all is well. It runs nothing behind them: no
// heartbeat and no recorders, only their replies. The bench fills in the
// secret (the same as in the bridge script that runs after this one) and the
// page's own client version.
(() => {
  const secret = __SECRET__;
  const encoder = new TextEncoder();
  let examKey = null;
  let keptQueue = null;
  const listeners = new Map();
  let nextListener = 1;

  // Keys in UTF-8 byte order and no whitespace: the text the service checks
  // the signature against. The page signs strings, integers, booleans and null.
  const byUtf8 = (a, b) => {
    const x = encoder.encode(a);
    const y = encoder.encode(b);
    for (let i = 0; i < Math.min(x.length, y.length); i += 1) if (x[i] !== y[i]) return x[i] - y[i];
    return x.length - y.length;
  };
  function canonical(value) {
    if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
    if (value !== null && typeof value === 'object') {
      const keys = Object.keys(value).filter((k) => value[k] !== undefined).sort(byUtf8);
      return `{${keys.map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
    }
    return JSON.stringify(value);
  }
  async function sign(payload) {
    if (examKey === null) throw 'no exam token is stored';
    const raw = new Uint8Array(examKey.match(/../g).map((h) => parseInt(h, 16)));
    const key = await crypto.subtle.importKey('raw', raw, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
    const mac = new Uint8Array(await crypto.subtle.sign('HMAC', key, encoder.encode(canonical(payload))));
    return [...mac].map((b) => b.toString(16).padStart(2, '0')).join('');
  }

  let frame = null;
  function cameraFrame() {
    if (frame === null) {
      const canvas = document.createElement('canvas');
      canvas.width = 640;
      canvas.height = 480;
      const g = canvas.getContext('2d');
      g.fillStyle = '#8a7f74';
      g.fillRect(0, 0, 640, 480);
      g.fillStyle = '#d9b99b';
      g.beginPath();
      g.ellipse(320, 230, 90, 120, 0, 0, 2 * Math.PI);
      g.fill();
      frame = { base64: canvas.toDataURL('image/jpeg', 0.8).split(',')[1], width: 640, height: 480 };
    }
    return frame;
  }

  const recording = (extra) => ({ recording: true, dropped_bytes: 0, last_error: null, ...extra });
  const stopped = (extra) => ({ dropped_bytes: 0, ...extra });
  const answers = {
    system_info: () => ({
      hostname: 'bench', os: 'linux', arch: 'x86_64', display_count: 1, vm_detected: false,
      client_version: __CLIENT_VERSION__,
    }),
    snapshot_integrity: () => ({
      focus: true, fullscreen: true, screen_count: 1, devtools: false, vm_detected: false,
      blacklisted_procs: [], screen_recording: false,
    }),
    close_blocked_processes: () => [],
    request_screen_capture_permission: () => true,
    store_exam_token: ({ req }) => {
      examKey = req.hmac_key;
      return null;
    },
    sign_payload: ({ req }) => sign(req.payload),
    camera_capture_frame: cameraFrame,
    mic_probe_level: () => 0.35,
    microphone_permission: () => 'authorized',
    audio_queue_status: () => recording({ chunks_uploaded: 0, chunks_pending: 0 }),
    webcam_queue_status: () => recording({ snapshots_uploaded: 0, snapshots_pending: 0 }),
    screen_queue_status: () => recording({ snapshots_uploaded: 0, snapshots_pending: 0 }),
    stop_audio_recording: () => stopped({ chunks_uploaded: 0, chunks_pending: 0 }),
    stop_webcam_snapshots: () => stopped({ snapshots_uploaded: 0, snapshots_pending: 0 }),
    stop_screen_snapshots: () => stopped({ snapshots_uploaded: 0, snapshots_pending: 0 }),
    save_answer_queue: ({ queue }) => {
      keptQueue = queue;
      return null;
    },
    load_answer_queue: () => keptQueue,
    answers_kept: () => {
      keptQueue = null;
      return null;
    },
    take_kept_termination: () => null,
    'plugin:event|listen': ({ event, handler }) => {
      const id = nextListener;
      nextListener += 1;
      listeners.set(id, { event, handler });
      return id;
    },
    'plugin:event|unlisten': ({ eventId }) => {
      listeners.delete(eventId);
      return null;
    },
  };

  // Every other command (kiosk, camera open and close, the recorders' and the
  // heartbeat's starts and stops, crash context and reports) succeeds with null.
  async function handle(wire) {
    if (typeof wire !== 'string' || !wire.startsWith(secret)) return JSON.stringify({ ok: false, error: 'access denied' });
    const { cmd, args } = JSON.parse(wire.slice(secret.length));
    try {
      const answer = answers[cmd];
      const value = answer ? await answer(args) : null;
      return JSON.stringify({ ok: true, value: value ?? null });
    } catch (error) {
      return JSON.stringify({ ok: false, error: String(error) });
    }
  }

  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ pm: Object.freeze({ postMessage: handle }) }) }),
  });
})();
