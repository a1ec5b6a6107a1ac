import { act, render, screen } from '@testing-library/react';
import { SecureExamStore } from '../../launch/secureExamStore';
import { fakeService, jsonResponse, type SentRequest } from '../../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { examRecord, inputOf, operationOf, resetExamStores, savedBatchReply } from '../../testing/examFixtures';
import { ExamSessionStore } from '../examSessionStore';
import { BLOCKED_APP_CLOSED_EVENT, BlockedAppBanner, blockedAppText } from './BlockedAppBanner';
import { HEARTBEAT_ACK_EVENT, HEARTBEAT_STALE_EVENT, HeartbeatBanner } from './HeartbeatBanner';

const STALE_TEXT =
  "We can't reach PelloMarin right now. Your answers are saved on this device and will sync when the connection is back.";
const RESTORED_TEXT = 'Connection restored — your answers are syncing.';

let host: FakeHost;
let sent: SentRequest[];

beforeEach(() => {
  host = installFakeHost();
  sent = fakeService(() => jsonResponse({ data: { logSecureClientEvent: { id: 'e' } } }));
  SecureExamStore.setState({ secureSessionId: 'sess-1' });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  SecureExamStore.getState().reset();
});

const kinds = () => sent.map((request) => request.body.variables.kind);
const bannerText = () => screen.queryByRole('status')?.textContent ?? null;
const stale = { ts: 5, lastAckTs: 1, thresholdMs: 25000, error: 'socket closed' };

async function listening(event: string) {
  await vi.waitFor(() => expect(host.listenerCount(event)).toBe(1));
}

describe('HeartbeatBanner', () => {
  it('sends the queued answers at once when the connection is restored', async () => {
    sent = fakeService((request) =>
      operationOf(request) === 'BulkUpdateExamSession'
        ? savedBatchReply(request)
        : jsonResponse({ data: { logSecureClientEvent: { id: 'e' } } }),
    );
    host.answer('sign_payload', () => 'a'.repeat(64));
    SecureExamStore.setState({ spaceId: 'space-1' });
    const record = examRecord();
    ExamSessionStore.setState({ exam: record, session: record.examSessions![0] });
    ExamSessionStore.getState().handleAnswerSubmit('q1', '1');
    render(<HeartbeatBanner />);
    await listening(HEARTBEAT_ACK_EVENT);
    await listening(HEARTBEAT_STALE_EVENT);
    act(() => host.emit(HEARTBEAT_STALE_EVENT, stale));
    expect(sent.filter((r) => operationOf(r) === 'BulkUpdateExamSession')).toHaveLength(0);
    act(() => host.emit(HEARTBEAT_ACK_EVENT, { ts: 6 }));
    expect(bannerText()).toBe(RESTORED_TEXT);
    await vi.waitFor(() => expect(sent.filter((r) => operationOf(r) === 'BulkUpdateExamSession')).toHaveLength(1));
    expect(inputOf(sent.find((r) => operationOf(r) === 'BulkUpdateExamSession')!).answers).toEqual([
      { questionId: 'q1', answer: '1', resources: [] },
    ]);
    resetExamStores();
  });

  it('goes red, green and red again, reporting the outage once until the second acknowledgement', async () => {
    render(<HeartbeatBanner />);
    await listening(HEARTBEAT_ACK_EVENT);
    await listening(HEARTBEAT_STALE_EVENT);
    expect(bannerText()).toBeNull();

    const steps: Array<[string, unknown, string | null]> = [
      [HEARTBEAT_STALE_EVENT, stale, STALE_TEXT],
      [HEARTBEAT_STALE_EVENT, stale, STALE_TEXT],
      [HEARTBEAT_ACK_EVENT, { ts: 6 }, RESTORED_TEXT],
      [HEARTBEAT_STALE_EVENT, stale, STALE_TEXT],
      [HEARTBEAT_ACK_EVENT, { ts: 7 }, RESTORED_TEXT],
      [HEARTBEAT_ACK_EVENT, { ts: 8 }, null],
      [HEARTBEAT_STALE_EVENT, stale, STALE_TEXT],
    ];
    for (const [event, payload, shown] of steps) {
      act(() => host.emit(event, payload));
      expect(bannerText()).toBe(shown);
    }
    await vi.waitFor(() => expect(sent).toHaveLength(4));
    expect(kinds()).toEqual(['HEARTBEAT_STALE', 'HEARTBEAT_RESTORED', 'HEARTBEAT_RESTORED', 'HEARTBEAT_STALE']);
    expect(sent[0].body.variables.metadata).toEqual({ lastAckTs: 1, thresholdMs: 25000, error: 'socket closed' });
    expect(sent[0].body.variables.severity).toBe('warn');
  });

  it('hides the green bar after 3 s, also when an outage started meanwhile', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    render(<HeartbeatBanner />);
    await listening(HEARTBEAT_STALE_EVENT);
    act(() => host.emit(HEARTBEAT_STALE_EVENT, stale));
    act(() => host.emit(HEARTBEAT_ACK_EVENT, { ts: 1 }));
    act(() => vi.advanceTimersByTime(2999));
    expect(bannerText()).toBe(RESTORED_TEXT);
    act(() => vi.advanceTimersByTime(1));
    expect(bannerText()).toBeNull();

    act(() => host.emit(HEARTBEAT_STALE_EVENT, stale));
    act(() => host.emit(HEARTBEAT_ACK_EVENT, { ts: 2 }));
    act(() => vi.advanceTimersByTime(1000));
    act(() => host.emit(HEARTBEAT_STALE_EVENT, stale));
    expect(bannerText()).toBe(STALE_TEXT);
    act(() => vi.advanceTimersByTime(2000));
    expect(bannerText()).toBeNull();
  });

  it('ends its subscriptions when it goes, also one the host confirms late', async () => {
    let confirm: (id: number) => void = () => {};
    host.answer('plugin:event|listen', () => new Promise<number>((resolve) => (confirm = resolve)));
    const { unmount } = render(<HeartbeatBanner />);
    unmount();
    confirm(41);
    await vi.waitFor(() => expect(host.callsOf('plugin:event|unlisten').length).toBeGreaterThan(0));
  });
});

describe('BlockedAppBanner', () => {
  const TEXTS: ReadonlyArray<[string[], boolean, string]> = [
    [
      ['Chrome.EXE', 'zoom'],
      false,
      'Chrome, zoom was open, so we closed it. Your CBT is still going. Do not open it again during your CBT.',
    ],
    [
      ['obs.exe.exe'],
      true,
      'obs.exe was open, so we closed it. Your CBT is still going. This is your last warning: if it opens again, your CBT will end.',
    ],
    [['teams.exe-helper'], false, 'teams.exe-helper was open, so we closed it. Your CBT is still going. Do not open it again during your CBT.'],
  ];

  it.each(TEXTS)('names %j (last warning %s)', (procs, lastWarning, text) => {
    expect(blockedAppText({ procs, lastWarning })).toBe(text);
  });

  it('replaces the text with each event and keeps it 15 s from the latest', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    render(<BlockedAppBanner />);
    await listening(BLOCKED_APP_CLOSED_EVENT);
    const alert = () => screen.queryByRole('alert')?.textContent ?? null;
    expect(alert()).toBeNull();
    act(() => host.emit(BLOCKED_APP_CLOSED_EVENT, { procs: ['zoom'], lastWarning: false }));
    act(() => vi.advanceTimersByTime(10_000));
    act(() => host.emit(BLOCKED_APP_CLOSED_EVENT, { procs: ['obs'], lastWarning: true }));
    expect(alert()).toContain('obs was open');
    act(() => vi.advanceTimersByTime(14_999));
    expect(alert()).toContain('last warning');
    act(() => vi.advanceTimersByTime(1));
    expect(alert()).toBeNull();
  });
});
