import clsx from 'clsx';
import { useNavigate } from 'react-router-dom';
import { ThemeSwitch } from './ThemeSwitch';
import { UserChip } from './UserChip';

export function TopBar({ signedIn }: { signedIn: boolean }) {
  const navigate = useNavigate();
  return (
    <header className={clsx('topbar', signedIn && 'topbar--signed-in')}>
      <button
        type="button"
        className="topbar__brand"
        aria-label="PelloMarin Proctored CBT"
        onClick={() => navigate(signedIn ? '/exams' : '/login')}
      >
        <img className="topbar__logo" src="/pellomarin-logo-new.png" alt="PelloMarin" />
        <span className="topbar__product">Proctored CBT</span>
      </button>
      <div className="topbar__right">
        {signedIn && <UserChip />}
        <ThemeSwitch />
      </div>
    </header>
  );
}
