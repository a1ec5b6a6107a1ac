import { useNavigate, useSearchParams } from 'react-router-dom';
import { parseTerminationParam, terminationReasonText } from './termination';

export function TerminatedScreen() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const payload = parseTerminationParam(params.get('p'));
  return (
    <div className="terminate-screen" role="alert">
      <div className="terminate-screen__card">
        <h1>Your CBT was stopped</h1>
        <p className="text-[var(--lite-text-secondary)]">{terminationReasonText(payload)}</p>
        <p className="mb-6 mt-4 text-[13px] text-[var(--lite-text-muted)]">
          The answers you had given were saved. Go and tell your teacher now. Only your teacher can let you back in.
        </p>
        <button type="button" className="btn btn-primary" onClick={() => navigate('/exams', { replace: true })}>
          Back to CBTs
        </button>
      </div>
    </div>
  );
}
