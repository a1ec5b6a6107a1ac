import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { sessionCommands } from '../../testing/examPageFixtures';
import { leaveSession, stopRecorders } from './sessionTeardown';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});

const refuse = (text: string) => () => {
  throw text;
};

describe('leaveSession', () => {
  it('goes on past every failing step and ends on the exam list', async () => {
    host.answer('audio_queue_status', refuse('audio handle poisoned'));
    host.answer('webcam_queue_status', () => ({ recording: true }));
    host.answer('stop_webcam_snapshots', refuse('webcam handle poisoned'));
    host.answer('screen_queue_status', () => ({ recording: true }));
    host.answer('stop_heartbeat', refuse('state poisoned'));
    host.answer('leave_kiosk', refuse('window not found'));
    const goToExamList = vi.fn(() => host.calls.push({ cmd: 'navigate', args: {} }));
    await leaveSession(goToExamList);
    expect(sessionCommands(host.calls)).toEqual([
      'audio_queue_status',
      'webcam_queue_status',
      'stop_webcam_snapshots',
      'screen_queue_status',
      'stop_screen_snapshots',
      'stop_heartbeat',
      'leave_kiosk',
      'set_crash_context',
      'navigate',
    ]);
    expect(goToExamList).toHaveBeenCalledTimes(1);
  });

  it('stops a recorder only when its status says it records', async () => {
    const STATUSES: ReadonlyArray<[string, unknown]> = [
      ['audio_queue_status', { recording: false, chunks_uploaded: 3 }],
      ['webcam_queue_status', { recording: 'yes' }],
      ['screen_queue_status', null],
    ];
    for (const [cmd, reply] of STATUSES) host.answer(cmd, () => reply);
    await stopRecorders();
    expect(sessionCommands(host.calls)).toEqual(['audio_queue_status', 'webcam_queue_status', 'screen_queue_status']);
  });

  it('names the recorder whose status or stop failed', async () => {
    host.answer('audio_queue_status', () => ({ recording: true }));
    host.answer('stop_audio_recording', refuse('drain timed out'));
    host.answer('screen_queue_status', refuse('screen handle poisoned'));
    const failures: Array<[string, unknown]> = [];
    await stopRecorders((name, error) => failures.push([name, error]));
    expect(failures).toEqual([
      ['audio', 'drain timed out'],
      ['screen', 'screen handle poisoned'],
    ]);
  });
});
