import { act, fireEvent, screen } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { renderScreen, type RouteProbe } from '../testing/routeProbe';
import { CAMERA_FLIP_KEY } from './cameraFlip';
import { cameraErrorMessage, microphoneErrorMessage } from './deviceMessages';
import { DeviceSetupScreen } from './DeviceSetupScreen';

let host: FakeHost;
let probe: RouteProbe;
let level: number;

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const fail = (text: string) => () => {
  throw text;
};
/** An answer the test gives later, to hold a command in flight. */
function held() {
  let release: (value: unknown) => void = () => {};
  const answer = () => new Promise((resolve) => (release = resolve));
  return { answer, release: (value: unknown = null) => release(value) };
}

async function open() {
  probe = await renderScreen('/device-setup', '/device-setup', <DeviceSetupScreen />);
  await advance(0);
}
const bar = () => screen.getByLabelText('Microphone level').firstElementChild as HTMLElement;
const micLine = () => screen.getByText(/Say something|Microphone is working/);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] });
  localStorage.clear();
  host = installFakeHost();
  level = 0;
  host.answer('camera_capture_frame', () => ({ base64: 'QUJD', width: 640, height: 480 }));
  host.answer('mic_probe_level', () => level);
  host.answer('microphone_permission', () => 'authorized');
});
afterEach(() => {
  probe?.unmount();
  vi.useRealTimers();
});

describe('the camera', () => {
  it.each([
    [null, false, 'My camera is upside down — flip it'],
    ['0', false, 'My camera is upside down — flip it'],
    ['1', true, 'Undo flip'],
  ])('with the stored flip %j sends %s on entry and offers %j', async (stored, flip180, label) => {
    if (stored !== null) localStorage.setItem(CAMERA_FLIP_KEY, stored);
    await open();
    expect(host.callsOf('camera_set_orientation').map((c) => c.args)).toEqual([{ flip180 }]);
    expect(screen.getByRole('button', { name: label })).toBeInTheDocument();
  });

  it('flips and unflips, keeping the choice and telling the host each time', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'My camera is upside down — flip it' }));
    expect(localStorage.getItem(CAMERA_FLIP_KEY)).toBe('1');
    fireEvent.click(screen.getByRole('button', { name: 'Undo flip' }));
    expect(localStorage.getItem(CAMERA_FLIP_KEY)).toBe('0');
    await advance(0);
    expect(host.callsOf('camera_set_orientation').map((c) => c.args.flip180)).toEqual([false, true, false]);
    expect(screen.getByRole('button', { name: 'My camera is upside down — flip it' })).toBeInTheDocument();
  });

  it('shows the spinner until the first frame, then the picture', async () => {
    const capture = held();
    host.answer('camera_capture_frame', capture.answer);
    await open();
    expect(document.querySelector('.face-frame .spinner')).not.toBeNull();
    capture.release({ base64: 'QUJD', width: 640, height: 480 });
    await advance(0);
    expect(screen.getByAltText('Camera preview')).toHaveAttribute('src', 'data:image/jpeg;base64,QUJD');
    expect(document.querySelector('.face-frame .spinner')).toBeNull();
  });

  it.each([
    ['could not open camera: permission denied', 'Camera access is blocked. Allow it in your system settings, then reopen this app.'],
    ['could not open camera: /dev/video0 busy', 'We could not find a working camera. Please check it is plugged in.'],
    ['Command camera_open not found', 'We could not find a working camera. Please check it is plugged in.'],
    ['could not start camera stream: EIO', 'We could not turn on your camera. Please check your settings.'],
  ])('a camera that fails with %j shows %j and the settings button', async (text, message) => {
    host.answer('camera_open', fail(text));
    await open();
    expect(document.querySelector('.banner-error')).toHaveTextContent(message);
    expect(screen.queryByRole('button', { name: /flip it/ })).toBeNull();
    expect(document.querySelector('.face-frame .spinner')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Open camera settings' }));
    await advance(0);
    expect(host.commands()).toContain('open_camera_settings');
    expect(screen.getByLabelText('Microphone level')).toBeInTheDocument();
  });
});

describe('the settings buttons', () => {
  it.each([
    ['camera', 'Open camera settings', 'open_camera_settings', 'No such file or directory',
      "This computer has no settings window we can open for the camera. Open your computer's settings yourself and allow the camera for PelloMarin."],
    ['microphone', 'Open microphone settings', 'open_microphone_settings', 'Permission denied',
      "We could not open the microphone settings. Open your computer's settings yourself and allow the microphone for PelloMarin."],
  ])('a %s settings pane that cannot open is said in plain words', async (_, button, command, hostError, message) => {
    host.answer('camera_open', fail('could not open camera: permission denied'));
    host.answer('mic_probe_start', fail('no default input device'));
    host.answer(command, fail(hostError));
    await open();
    expect(screen.queryByText(message)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await advance(0);
    expect(host.commands()).toContain(command);
    expect(screen.getByRole('alert')).toHaveTextContent(message);
  });
});

describe('the microphone', () => {
  it('counts a level above 0.08 as working and keeps saying so after it falls', async () => {
    await open();
    expect(micLine()).toHaveTextContent('Say something to test your microphone.');
    level = 0.08;
    await advance(100);
    expect(micLine()).toHaveTextContent('Say something to test your microphone.');
    expect(bar().style.width).toBe('8%');
    level = 0.081;
    await advance(100);
    expect(micLine()).toHaveTextContent('Microphone is working.');
    expect(bar().style.background).toBe('rgb(52, 211, 153)');
    level = 0;
    await advance(100);
    expect(micLine()).toHaveTextContent('Microphone is working.');
    expect(bar().style.width).toBe('0%');
  });

  it.each([
    [1.5, '100%'],
    [0.456, '46%'],
    [-0.2, '0%'],
  ])('fills the bar for a level of %s to %s', async (value, width) => {
    await open();
    level = value;
    await advance(100);
    expect(bar().style.width).toBe(width);
  });

  it.each(['not_determined', 'authorized'])('polls the level with the permission %s', async (permission) => {
    host.answer('microphone_permission', () => permission);
    await open();
    await advance(300);
    expect(host.callsOf('mic_probe_level')).toHaveLength(3);
  });

  it.each(['denied', 'restricted'])('with the permission %s shows the blocked message and polls nothing', async (permission) => {
    host.answer('microphone_permission', () => permission);
    await open();
    await advance(300);
    expect(document.querySelector('.banner-error')).toHaveTextContent(
      'Microphone access is blocked. Allow it in your system settings, then reopen this app.',
    );
    expect(screen.queryByLabelText('Microphone level')).toBeNull();
    expect(host.callsOf('mic_probe_level')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Open microphone settings' }));
    await advance(0);
    expect(host.commands()).toContain('open_microphone_settings');
  });

  it('polls on when the permission cannot be read and skips failed polls', async () => {
    host.answer('microphone_permission', fail('Command microphone_permission not found'));
    host.answer('mic_probe_level', fail('mic probe poisoned'));
    await open();
    await advance(200);
    expect(host.callsOf('mic_probe_level')).toHaveLength(2);
    expect(bar().style.width).toBe('0%');
  });

  it.each([
    ['no default input device', 'We could not find a microphone. Please check it is connected.'],
    ['Command mic_probe_start not found', 'We could not find a microphone. Please check it is connected.'],
    ['input permission denied', 'Microphone access is blocked. Allow it in your system settings, then reopen this app.'],
    ['stream error', 'We could not reach your microphone. Please check your settings.'],
  ])('a probe that fails with %j shows %j', async (text, message) => {
    host.answer('mic_probe_start', fail(text));
    await open();
    expect(document.querySelector('.banner-error')).toHaveTextContent(message);
    expect(screen.queryByText(/Say something|Microphone is working/)).toBeNull();
    expect(host.commands()).not.toContain('microphone_permission');
  });
});

describe('leaving the screen', () => {
  it('stops the poll, closes the camera and stops the probe', async () => {
    await open();
    await advance(200);
    probe.unmount();
    const polls = host.callsOf('mic_probe_level').length;
    await advance(500);
    expect(host.callsOf('mic_probe_level')).toHaveLength(polls);
    expect(host.commands()).toContain('camera_close');
    expect(host.commands()).toContain('mic_probe_stop');
    const captures = host.callsOf('camera_capture_frame').length;
    await advance(500);
    expect(host.callsOf('camera_capture_frame')).toHaveLength(captures);
  });

  it('stops a camera and a probe that finish opening after it was left, and starts no poll', async () => {
    const camera = held();
    const probeStart = held();
    host.answer('camera_open', camera.answer);
    host.answer('mic_probe_start', probeStart.answer);
    await open();
    probe.unmount();
    host.calls = [];
    camera.release();
    probeStart.release();
    await advance(500);
    expect(host.commands().sort()).toEqual(['camera_close', 'mic_probe_stop']);
  });

  it('leads to the exam list on "Done" in place of its own entry', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(probe.visited).toEqual(['POP /device-setup', 'REPLACE /exams']);
  });
});

describe('message rules', () => {
  it.each([
    ['NotAllowedError', 'Camera access is blocked. Allow it in your system settings, then reopen this app.'],
    ['request ABORTED', 'Camera access is blocked. Allow it in your system settings, then reopen this app.'],
    ['TCC refused', 'Camera access is blocked. Allow it in your system settings, then reopen this app.'],
    ['NotFoundError', 'We could not find a working camera. Please check it is plugged in.'],
    ['NotReadableError', 'We could not find a working camera. Please check it is plugged in.'],
    ['No camera attached', 'We could not find a working camera. Please check it is plugged in.'],
    ['camera is not open', 'We could not turn on your camera. Please check your settings.'],
    ['', 'We could not turn on your camera. Please check your settings.'],
  ])('camera %j', (text, message) => {
    expect(cameraErrorMessage(text)).toBe(message);
    expect(cameraErrorMessage(new Error(text))).toBe(message);
  });

  it.each([
    ['Permission denied', 'Microphone access is blocked. Allow it in your system settings, then reopen this app.'],
    ['blocked by policy', 'Microphone access is blocked. Allow it in your system settings, then reopen this app.'],
    ['no usable input', 'We could not find a microphone. Please check it is connected.'],
    ['device not_found', 'We could not find a microphone. Please check it is connected.'],
    // The camera-only word does not make a microphone blocked.
    ['aborted', 'We could not reach your microphone. Please check your settings.'],
    [null, 'We could not reach your microphone. Please check your settings.'],
  ])('microphone %j', (text, message) => {
    expect(microphoneErrorMessage(text)).toBe(message);
  });
});
