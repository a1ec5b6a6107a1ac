// A small W3C WebDriver client over fetch: enough to drive the client window
// through WebKitWebDriver. Every request has a time limit, since a program that
// has not allowed automation makes session creation hang.
const DEFAULT_TIMEOUT_MS = 30_000;

export class WebDriverError extends Error {
  constructor(message, data) {
    super(message);
    this.data = data;
  }
}

async function request(base, method, path, body, timeoutMs = DEFAULT_TIMEOUT_MS) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${path}: HTTP ${res.status}: ${text.slice(0, 200)}`);
  }
  // Errors always come with a non-2xx status; a script's own result may well
  // hold a key named error.
  if (!res.ok) {
    const v = json.value || {};
    throw new WebDriverError(`${method} ${path}: ${v.error}: ${v.message}`, v);
  }
  return json.value;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities, timeoutMs = DEFAULT_TIMEOUT_MS) {
    const value = await request(base, 'POST', '/session', { capabilities }, timeoutMs);
    return new Session(base, value.sessionId);
  }

  cmd(method, path, body, timeoutMs) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  title() {
    return this.cmd('GET', '/title');
  }

  url() {
    return this.cmd('GET', '/url');
  }

  windowRect() {
    return this.cmd('GET', '/window/rect');
  }

  setWindowRect(rect) {
    return this.cmd('POST', '/window/rect', rect);
  }

  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  // The script's last argument is the callback that ends it.
  executeAsync(script, args = [], timeoutMs) {
    return this.cmd('POST', '/execute/async', { script, args }, timeoutMs);
  }

  async waitFor(script, { timeoutMs = 10_000, intervalMs = 100, args = [] } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      last = await this.execute(script, args);
      if (last) return last;
      await new Promise((r) => setTimeout(r, intervalMs));
    }
    throw new Error(`timed out waiting for: ${script} (last: ${JSON.stringify(last)})`);
  }

  async delete() {
    try {
      await this.cmd('DELETE', '', undefined, 10_000);
    } catch {
      // The client may already be gone (a test closed its window).
    }
  }
}
