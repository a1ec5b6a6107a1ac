import { SCREEN_RECORDING_APP_PROBLEM, SECOND_SCREEN_PROBLEM, VIRTUAL_MACHINE_PROBLEM, preflightProblems } from './preflight';

const clean = { vm_detected: false, screen_count: 1, blacklisted_procs: [] as string[], screen_recording: false };
const strict = { blockVirtualMachine: true, allowSecondMonitor: false };
const tail = '. It may be running in the background (look near the clock).';

describe('preflightProblems', () => {
  it.each<[string, Record<string, unknown>, Partial<typeof clean>, string[]]>([
    ['a clean machine', strict, {}, []],
    ['a virtual machine the policy blocks', strict, { vm_detected: true }, [VIRTUAL_MACHINE_PROBLEM]],
    ['a virtual machine the policy allows', { ...strict, blockVirtualMachine: false }, { vm_detected: true }, []],
    ['a second screen with the rule false', strict, { screen_count: 2 }, [SECOND_SCREEN_PROBLEM]],
    ['a second screen with the rule null', { ...strict, allowSecondMonitor: null }, { screen_count: 2 }, [SECOND_SCREEN_PROBLEM]],
    ['a second screen with the rule absent', { blockVirtualMachine: true }, { screen_count: 2 }, [SECOND_SCREEN_PROBLEM]],
    ['a second screen the policy allows', { ...strict, allowSecondMonitor: true }, { screen_count: 2 }, []],
    ['a screen recorder whatever the policy says', { blockVirtualMachine: false, allowSecondMonitor: true }, { screen_recording: true }, [SCREEN_RECORDING_APP_PROBLEM]],
    ['one blocked app', strict, { blacklisted_procs: ['zoom'] }, [`Please close: zoom${tail}`]],
    ['three blocked apps, no ellipsis', strict, { blacklisted_procs: ['a.exe', 'b', 'c'] }, [`Please close: a, b, c${tail}`]],
    [
      'four blocked apps, the first ending in .EXE',
      strict,
      { blacklisted_procs: ['Zoom.EXE', 'obs', 'anydesk', 'teams'] },
      [`Please close: Zoom, obs, anydesk…${tail}`],
    ],
    ['only a final .exe is cut', strict, { blacklisted_procs: ['my.exe.tool'] }, [`Please close: my.exe.tool${tail}`]],
    [
      'everything at once, in order',
      strict,
      { vm_detected: true, screen_count: 2, blacklisted_procs: ['obs'], screen_recording: true },
      [VIRTUAL_MACHINE_PROBLEM, SECOND_SCREEN_PROBLEM, `Please close: obs${tail}`, SCREEN_RECORDING_APP_PROBLEM],
    ],
  ])('%s', (_, policy, snapshot, expected) => {
    expect(preflightProblems(policy as never, { ...clean, ...snapshot })).toEqual(expected);
  });
});
