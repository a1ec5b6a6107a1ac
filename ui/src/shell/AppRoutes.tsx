import { Navigate, Route, Routes } from 'react-router-dom';
import { VerifyScreen } from '../launch/VerifyScreen';
import { AppShell } from './AppShell';
import { PendingScreen } from './PendingScreen';
import { TerminatedScreen } from './TerminatedScreen';
import { TERMINATED_PATH } from './termination';

/** The page's route table; every screen lives inside the shell. */
export function AppRoutes() {
  return (
    <Routes>
      <Route element={<AppShell />}>
        <Route index element={<Navigate to="/login" replace />} />
        <Route path="/login" element={<PendingScreen />} />
        <Route path="/verify/:examId" element={<VerifyScreen />} />
        <Route path={TERMINATED_PATH} element={<TerminatedScreen />} />
        <Route path="*" element={<Navigate to="/login" replace />} />
      </Route>
    </Routes>
  );
}
