import { useState, type CSSProperties, type FormEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import { WEB_APP_HOST } from '../api/buildSettings';
import { graphqlRequest } from '../api/graphql';
import { recordConsent } from './consent';
import { loginErrorMessage } from './loginErrorMessage';
import { LOGIN_USER, type LoginUserData } from './operations';

const CONSENT_BOX: CSSProperties = {
  display: 'flex',
  alignItems: 'flex-start',
  gap: 12,
  cursor: 'pointer',
  padding: '14px 16px',
  borderRadius: 12,
  border: '1px solid var(--lite-border)',
  background: 'var(--lite-surface-2)',
  marginBottom: 20,
};
const CONSENT_CHECK: CSSProperties = {
  width: 20,
  height: 20,
  marginTop: 1,
  flexShrink: 0,
  accentColor: 'var(--lite-danger)',
};
const MUTED: CSSProperties = { color: 'var(--lite-text-muted)', textAlign: 'center' };

async function signIn(username: string, password: string): Promise<string> {
  const result = await graphqlRequest<LoginUserData>(LOGIN_USER, {
    input: { identifier: username.trim().toLocaleLowerCase(), password },
  });
  if (result.errors?.length) throw new Error(result.errors[0].message);
  const login = result.data?.loginUser;
  if (!login?.token) throw new Error("We couldn't sign you in. Please try again.");
  if (!login.isVerified) {
    throw new Error(
      `Your account is not verified yet. Sign in at ${WEB_APP_HOST} once to verify it, then come back here.`,
    );
  }
  return login.token;
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field">
      <span>{label}</span>
      {children}
    </label>
  );
}

export function LoginScreen() {
  const navigate = useNavigate();
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [consent, setConsent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const filled = username !== '' && password !== '';

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      const token = await signIn(username, password);
      recordConsent();
      AuthStore.getState().setJwt(token);
      navigate('/exams', { replace: true });
    } catch (failure) {
      setError(loginErrorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="card" onSubmit={submit}>
      <h1>Sign in</h1>
      <p>Use the same details you use on PelloMarin.</p>
      <Field label="Enter Username">
        <input
          className="input"
          type="text"
          autoComplete="username"
          placeholder="e.g. john1234"
          autoFocus
          required
          value={username}
          onChange={(e) => setUsername(e.target.value)}
        />
      </Field>
      <Field label="Enter Password">
        <input
          className="input"
          type="password"
          autoComplete="current-password"
          placeholder="Enter your password"
          required
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
      </Field>
      <label htmlFor="consent" style={CONSENT_BOX}>
        <input
          id="consent"
          type="checkbox"
          required
          style={CONSENT_CHECK}
          checked={consent}
          onChange={(e) => setConsent(e.target.checked)}
        />
        <span style={{ fontSize: 13, lineHeight: 1.5 }}>
          I agree that my camera, microphone and screen may be recorded during my CBT.
        </span>
      </label>
      {error && <div className="banner banner-error">{error}</div>}
      <button className="btn btn-primary" type="submit" disabled={busy || !filled || !consent}>
        {busy ? 'Signing in…' : 'Continue'}
      </button>
      {!consent && filled && (
        <p style={{ ...MUTED, fontSize: 12, marginTop: 8 }}>Tick the consent box above to continue.</p>
      )}
      <button
        className="btn btn-secondary"
        type="button"
        style={{ marginTop: 12 }}
        onClick={() => navigate('/device-setup')}
      >
        Test camera &amp; microphone
      </button>
      <p style={{ ...MUTED, fontSize: 13, marginTop: 16 }}>
        Forgot your password? Ask your teacher or school admin to reset it, then come back here.
      </p>
    </form>
  );
}
