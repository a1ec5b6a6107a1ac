import { useNavigate, useSearchParams } from 'react-router-dom';
import { SecureExamStore } from '../launch/secureExamStore';
import { AnswerQueueStore } from '../runner/answerQueueStore';
import { parseTerminationParam, terminationReasonText } from './termination';
import { TerminationSendStore } from './terminationSend';

export const ANSWERS_SAVED_TEXT =
  'The answers you had given were saved. Go and tell your teacher now. Only your teacher can let you back in.';
export const ANSWERS_KEPT_TEXT =
  'Some of your answers could not be sent. They are kept on this device. Go and tell your teacher now. Only your teacher can let you back in.';

export function TerminatedScreen() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const payload = parseTerminationParam(params.get('p'));
  const secureSessionId = SecureExamStore((state) => state.secureSessionId);
  // What became of the answers is told once the last send has ended.
  const sending = TerminationSendStore((state) => state.sending);
  const unsent = AnswerQueueStore((state) =>
    Object.values(state.answerQueue).some((entry) => secureSessionId === null || entry.secureSessionId === secureSessionId),
  );
  return (
    <div className="terminate-screen" role="alert">
      <div className="terminate-screen__card">
        <h1>Your CBT was stopped</h1>
        <p className="text-[var(--lite-text-secondary)]">{terminationReasonText(payload)}</p>
        <p className="mb-6 mt-4 text-[13px] text-[var(--lite-text-muted)]">
          {sending ? null : unsent ? ANSWERS_KEPT_TEXT : ANSWERS_SAVED_TEXT}
        </p>
        <button type="button" className="btn btn-primary" onClick={() => navigate('/exams', { replace: true })}>
          Back to CBTs
        </button>
      </div>
    </div>
  );
}
