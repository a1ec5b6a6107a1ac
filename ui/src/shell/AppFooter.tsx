import { useEffect, useState } from 'react';
import { systemInfo, type SystemInfo } from './hostCommands';
import { CLIENT_VERSION } from './version';

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function AppFooter() {
  const [info, setInfo] = useState<Partial<SystemInfo> | null>(null);

  useEffect(() => {
    let shown = true;
    systemInfo().then(
      (reply) => {
        if (shown) setInfo(reply ?? null);
      },
      () => {},
    );
    return () => {
      shown = false;
    };
  }, []);

  const version = info?.client_version || CLIENT_VERSION;
  const os = info?.os ? ` · ${capitalised(info.os)}` : '';
  return <footer className="app-version">{`PelloMarin Proctored CBT · Version ${version}${os}`}</footer>;
}
