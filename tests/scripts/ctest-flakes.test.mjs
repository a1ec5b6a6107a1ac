// scripts/ctest-flakes on the log of a real ctest run that retries failed
// cases (--repeat until-pass:2, as make test runs the C++ suites).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-ctest-flakes-'));
after(() => fs.rmSync(dir, { recursive: true, force: true }));

test('every case that passed only when run again is named, and no other', () => {
  // Each case that fails once notes it in a marker file of its own.
  const once = (name, failure) =>
    `add_test(NAME ${name} COMMAND sh -c "if [ -e ${dir}/${name} ]; then exit 0; fi; touch ${dir}/${name}; ${failure}")`;
  fs.writeFileSync(
    path.join(dir, 'CMakeLists.txt'),
    [
      'cmake_minimum_required(VERSION 3.20)',
      'project(flakes NONE)',
      'enable_testing()',
      once('Upload.FailsOnce', 'exit 1'),
      once('Capture.HangsOnce', 'sleep 30'),
      'add_test(NAME Seq.AlwaysPasses COMMAND true)',
      'add_test(NAME Key.AlwaysFails COMMAND false)',
      '',
    ].join('\n'),
  );
  execFileSync('cmake', ['-S', dir, '-B', path.join(dir, 'build')], { stdio: 'ignore' });
  const run = spawnSync('ctest', ['--test-dir', path.join(dir, 'build'), '-j', '4', '--timeout', '2', '--repeat', 'until-pass:2'], {
    encoding: 'utf8',
  });
  assert.notEqual(run.status, 0, 'the case that always fails fails the run');
  const names = execFileSync('bash', [path.join(ROOT, 'scripts/ctest-flakes'), path.join(dir, 'build/Testing/Temporary/LastTest.log')], {
    encoding: 'utf8',
  });
  assert.deepEqual(names.split('\n').filter(Boolean), ['Capture.HangsOnce', 'Upload.FailsOnce']);
});
