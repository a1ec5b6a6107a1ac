import { Navigate, Route, Routes } from 'react-router-dom';
import { DeviceSetupScreen } from '../devices/DeviceSetupScreen';
import { VerifyScreen } from '../launch/VerifyScreen';
import { ExamScreen } from '../runner/ExamPage';
import { ExamListScreen } from '../signin/ExamListScreen';
import { LoginScreen } from '../signin/LoginScreen';
import { AppShell } from './AppShell';
import { TerminatedScreen } from './TerminatedScreen';
import { TERMINATED_PATH } from './termination';

/** The page's route table; every screen lives inside the shell. */
export function AppRoutes() {
  return (
    <Routes>
      <Route element={<AppShell />}>
        <Route index element={<Navigate to="/login" replace />} />
        <Route path="/login" element={<LoginScreen />} />
        <Route path="/exams" element={<ExamListScreen />} />
        <Route path="/device-setup" element={<DeviceSetupScreen />} />
        <Route path="/verify/:examId" element={<VerifyScreen />} />
        <Route path="/exam/:examId" element={<ExamScreen />} />
        <Route path={TERMINATED_PATH} element={<TerminatedScreen />} />
        <Route path="*" element={<Navigate to="/login" replace />} />
      </Route>
    </Routes>
  );
}
