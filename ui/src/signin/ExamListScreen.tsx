import { useEffect, useState } from 'react';
import { FiRefreshCw } from 'react-icons/fi';
import { useNavigate } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import { WEB_APP_HOST } from '../api/buildSettings';
import { graphqlRequest } from '../api/graphql';
import { errorText, friendlyErrorMessage, isAuthError } from '../api/messages';
import {
  ACTIVE_EXAMS_VARIABLES,
  GET_ACTIVE_EXAMS_FOR_USER,
  MY_FACE_PROFILE,
  type ActiveExamsData,
  type ExamGroup,
  type ExamPick,
  type ExamSummary,
  type MyFaceProfileData,
} from './operations';
import { SchoolExamGroup } from './SchoolExamGroup';

const FACE_BLOCKED_MESSAGE = `This CBT checks your face first, and you have not set up face check yet. Open your profile on PelloMarin (${WEB_APP_HOST}), set up your face, then come back here and tap the CBT again.`;

export function ExamListScreen() {
  const navigate = useNavigate();
  const jwt = AuthStore((state) => state.jwt);
  const [groups, setGroups] = useState<ExamGroup[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [signedOut, setSignedOut] = useState(false);
  const [faceProfile, setFaceProfile] = useState(false);
  const [reload, setReload] = useState(0);
  const [faceBlocked, setFaceBlocked] = useState<string | null>(null);

  useEffect(() => {
    if (!jwt) {
      navigate('/login', { replace: true });
      return;
    }
    // Set when the screen closes or a newer load starts: this load's results are then dropped.
    let overtaken = false;
    setError(null);
    setSignedOut(false);
    setGroups(null);
    setFaceBlocked(null);
    Promise.all([
      graphqlRequest<ActiveExamsData>(GET_ACTIVE_EXAMS_FOR_USER, ACTIVE_EXAMS_VARIABLES),
      graphqlRequest<MyFaceProfileData>(MY_FACE_PROFILE),
    ])
      .then(([exams, face]) => {
        if (overtaken) return;
        if (exams.errors?.length) throw new Error(exams.errors[0].message);
        setGroups(exams.data?.getActiveExamsForUser ?? []);
        setFaceProfile(!face.errors?.length && Boolean(face.data?.myFaceProfile));
      })
      .catch((failure: unknown) => {
        if (overtaken) return;
        setSignedOut(isAuthError(errorText(failure)));
        setError(friendlyErrorMessage(failure, 'We could not load your CBTs. Tap Try again.'));
      });
    return () => {
      overtaken = true;
    };
  }, [jwt, reload, navigate]);

  const signOut = () => {
    AuthStore.getState().signOut();
    navigate('/login', { replace: true });
  };

  const pick = (group: ExamGroup) => (exam: ExamSummary) => {
    if (exam.securityPolicy?.requireFaceVerification === true && !faceProfile) {
      setFaceBlocked(exam.id);
      return;
    }
    setFaceBlocked(null);
    const state: ExamPick = { exam, group };
    navigate(`/verify/${encodeURIComponent(exam.id)}`, { state });
  };

  const noExams = groups !== null && groups.every((group) => (group.exams ?? []).length === 0);

  return (
    <div>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', gap: 10 }}>
        <h1 style={{ margin: 0 }}>Pick your CBT</h1>
        {groups !== null && (
          <button type="button" className="btn-refresh" onClick={() => setReload((n) => n + 1)}>
            <FiRefreshCw size={16} aria-hidden="true" /> Refresh
          </button>
        )}
      </div>
      {faceBlocked !== null && <div className="banner banner-warn">{FACE_BLOCKED_MESSAGE}</div>}
      {error !== null && (
        <>
          <div className="banner banner-error">{error}</div>
          {signedOut ? (
            <button type="button" className="btn btn-primary" onClick={signOut}>
              Sign in again
            </button>
          ) : (
            <button type="button" className="btn btn-secondary" onClick={() => setReload((n) => n + 1)}>
              Try again
            </button>
          )}
        </>
      )}
      {groups === null && error === null && <div className="spinner" role="status" aria-label="Loading" />}
      {noExams && (
        <div className="empty">
          <div style={{ color: 'var(--lite-text-secondary)', marginBottom: 6 }}>No tests are open for you right now.</div>
          <div>When your teacher opens one, tap Refresh at the top and it will show here.</div>
        </div>
      )}
      {groups?.map((group, index) => (
        // A school can come back once per class group, so the position keys the section.
        <SchoolExamGroup key={index} group={group} onPick={pick(group)} />
      ))}
      <div style={{ display: 'flex', gap: 10, marginTop: 24, flexWrap: 'wrap' }}>
        <button type="button" className="btn btn-secondary" onClick={signOut}>
          Sign out
        </button>
      </div>
    </div>
  );
}
