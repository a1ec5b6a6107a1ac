import { render } from '@testing-library/react';
import { fakeService, jsonResponse, type SentRequest } from '../../testing/fakeFetch';
import { SecureExamStore } from '../../launch/secureExamStore';
import { keyVerdict, useInPageLockdown, type KeyChord, type KeyVerdict } from './lockdown';
import type { ExamPhase } from './phase';

const press = (key: string, mods: Partial<KeyChord> = {}): KeyChord => ({
  key,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe('keyVerdict', () => {
  const CASES: ReadonlyArray<[string, KeyChord, ExamPhase, KeyVerdict]> = [
    ['emergency chord while live', press('F9', { ctrlKey: true, altKey: true, shiftKey: true }), 'live', { kind: 'emergency' }],
    ['emergency chord with Command too', press('F9', { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), 'live', { kind: 'emergency' }],
    ['emergency chord during the instructions passes', press('F9', { ctrlKey: true, altKey: true, shiftKey: true }), 'instructions', null],
    ['Ctrl+Alt+F9 without Shift passes', press('F9', { ctrlKey: true, altKey: true }), 'live', null],
    ['Ctrl+Shift+I', press('I', { ctrlKey: true, shiftKey: true }), 'live', { kind: 'devtools', key: 'i' }],
    ['Ctrl+Shift+J', press('J', { ctrlKey: true, shiftKey: true }), 'instructions', { kind: 'devtools', key: 'j' }],
    ['Ctrl+Shift+C', press('C', { ctrlKey: true, shiftKey: true }), 'live', { kind: 'devtools', key: 'c' }],
    ['Command+Option+I', press('i', { metaKey: true, altKey: true }), 'live', { kind: 'devtools', key: 'i' }],
    ['F12 alone', press('F12'), 'live', { kind: 'devtools', key: 'f12' }],
    ['F12 with Shift', press('F12', { shiftKey: true }), 'live', { kind: 'devtools', key: 'f12' }],
    ['Ctrl+I without Shift passes', press('i', { ctrlKey: true }), 'live', null],
    ['Ctrl+Shift+K passes', press('K', { ctrlKey: true, shiftKey: true }), 'live', null],
    ['Option+Tab', press('Tab', { altKey: true }), 'live', { kind: 'blocked' }],
    ['Command+Tab', press('Tab', { metaKey: true }), 'live', { kind: 'blocked' }],
    ['Command+H', press('h', { metaKey: true }), 'live', { kind: 'blocked' }],
    ['Command+Q', press('q', { metaKey: true }), 'instructions', { kind: 'blocked' }],
    ['Tab alone passes', press('Tab'), 'live', null],
    ['a letter passes', press('b'), 'live', null],
    ['Ctrl+C passes (the clipboard rule is separate)', press('c', { ctrlKey: true }), 'live', null],
  ];

  it.each(CASES)('%s', (_name, chord, phase, verdict) => {
    expect(keyVerdict(chord, phase)).toEqual(verdict);
  });
});

function Harness({ phase, allowClipboard, onChord }: { phase: ExamPhase; allowClipboard: boolean | null; onChord: () => void }) {
  useInPageLockdown({ phase, allowClipboard, onEmergencyChord: onChord });
  return <input aria-label="field" />;
}

const eventKinds = (sent: SentRequest[]) =>
  sent.map((request) => [request.body.variables.kind, request.body.variables.metadata, request.body.variables.severity]);

describe('useInPageLockdown', () => {
  let sent: SentRequest[];
  beforeEach(() => {
    sent = fakeService(() => jsonResponse({ data: { logSecureClientEvent: { id: 'e' } } }));
    SecureExamStore.setState({ secureSessionId: 'sess-1' });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    SecureExamStore.getState().reset();
  });

  const keydown = (init: KeyboardEventInit) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    const reached = vi.fn();
    document.body.addEventListener('keydown', reached);
    document.body.dispatchEvent(event);
    document.body.removeEventListener('keydown', reached);
    return { prevented: event.defaultPrevented, reachedPage: reached.mock.calls.length > 0 };
  };

  it('stops blocked keys before the page sees them, reports developer keys and opens the emergency dialog', async () => {
    const onChord = vi.fn();
    render(<Harness phase="live" allowClipboard={null} onChord={onChord} />);

    expect(keydown({ key: 'F12', shiftKey: true })).toEqual({ prevented: true, reachedPage: false });
    expect(keydown({ key: 'Tab', metaKey: true })).toEqual({ prevented: true, reachedPage: false });
    expect(keydown({ key: 'F9', ctrlKey: true, altKey: true, shiftKey: true })).toEqual({ prevented: true, reachedPage: false });
    expect(keydown({ key: 'b' })).toEqual({ prevented: false, reachedPage: true });

    await vi.waitFor(() => expect(sent).toHaveLength(2));
    expect(eventKinds(sent)).toEqual([
      ['DEVTOOLS_HOTKEY_BLOCKED', { key: 'f12' }, 'warn'],
      ['EMERGENCY_EXIT_REQUEST', { source: 'chord' }, 'warn'],
    ]);
    expect(onChord).toHaveBeenCalledTimes(1);
  });

  it('blocks the context menu while the exam shows and nothing once it is over', () => {
    const { rerender } = render(<Harness phase="instructions" allowClipboard={null} onChord={() => {}} />);
    const menu = () => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(menu()).toBe(true);
    rerender(<Harness phase="submitted" allowClipboard={null} onChord={() => {}} />);
    expect(menu()).toBe(false);
    expect(keydown({ key: 'F12' }).prevented).toBe(false);
  });

  const CLIPBOARD: ReadonlyArray<[boolean | null, boolean]> = [
    [false, true],
    [true, false],
    [null, false],
  ];

  it.each(CLIPBOARD)('allowClipboard %s blocks copy, cut and paste: %s', async (allowClipboard, blocked) => {
    render(<Harness phase="live" allowClipboard={allowClipboard} onChord={() => {}} />);
    const outcomes = (['copy', 'cut', 'paste'] as const).map((type) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(outcomes).toEqual([blocked, blocked, blocked]);
    if (blocked) {
      await vi.waitFor(() => expect(sent).toHaveLength(3));
      expect(eventKinds(sent).map(([, metadata]) => metadata)).toEqual([{ type: 'copy' }, { type: 'cut' }, { type: 'paste' }]);
    } else {
      expect(sent).toHaveLength(0);
    }
  });

  it('follows a change of allowClipboard', () => {
    const { rerender } = render(<Harness phase="live" allowClipboard={false} onChord={() => {}} />);
    rerender(<Harness phase="live" allowClipboard={true} onChord={() => {}} />);
    const event = new Event('paste', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});
