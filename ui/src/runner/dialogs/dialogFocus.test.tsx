import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { examRecord, sessionRecord } from '../../testing/examFixtures';
import { InstructionsScreen } from '../layouts/InstructionsScreen';
import { ResultsDialog } from '../layouts/ResultsDialog';
import { SubmitDialog } from '../layouts/SubmitDialog';
import { PictureViewer } from '../question/PictureViewer';
import { CloseAttemptDialog } from './CloseAttemptDialog';
import { EmergencyExitDialog } from './EmergencyExitDialog';
import { OfflineLeaveDialog } from './OfflineLeaveDialog';

const none = () => {};

// Each dialog starts on its first action that neither ends nor leaves the exam.
describe('a dialog answers the keyboard as soon as it opens', () => {
  it.each<[string, ReactElement, string]>([
    ['submit', <SubmitDialog isOpen onClose={none} onConfirm={none} loading={false} unansweredCount={0} totalCount={2} />, 'Cancel'],
    [
      'submit after a refused sign-in',
      <SubmitDialog isOpen onClose={none} onConfirm={none} loading={false} unansweredCount={0} totalCount={2} submissionFailed submissionError="401 Unauthorized" onSignInAgain={none} onForceEnd={none} />,
      'Cancel',
    ],
    ['leave without the internet', <OfflineLeaveDialog isOpen onClose={none} onLeave={none} />, 'Stay and try again'],
    ['end early', <EmergencyExitDialog isOpen onClose={none} onAbandoned={none} />, 'Medical / personal emergency Health issue, washroom, family situation'],
    ['a closed window', <CloseAttemptDialog isOpen onClose={none} />, 'Got it'],
    ['the picture viewer', <PictureViewer url="https://cdn.example/a.png" onClose={none} />, 'Close picture'],
    ['the result', <ResultsDialog exam={examRecord()} session={sessionRecord()} onClose={none} timeUp={false} unsent={false} />, 'Close CBT'],
  ])('%s', (_name, dialog, focused) => {
    render(dialog);
    expect(document.activeElement).toHaveAccessibleName(focused);
  });

  it('the start confirmation starts on "Yes, start now"', async () => {
    render(<InstructionsScreen exam={examRecord()} starting={false} onStart={none} profile={null} spaceName={null} spaceLogoUrl={null} classGroupName={null} />);
    await userEvent.click(screen.getByRole('button', { name: 'Start CBT' }));
    expect(document.activeElement).toHaveAccessibleName('Yes, start now');
  });
});
