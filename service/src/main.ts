import { configFromEnv } from './config.ts';
import { startService } from './server.ts';

// Starts the local exam service and says where it is and how to sign in.

let config;
try {
  config = configFromEnv();
} catch (e) {
  console.error(`local exam service: ${(e as Error).message}`);
  process.exit(2);
}
const service = await startService(config).catch((e: Error) => {
  console.error(`local exam service: cannot listen on ${config.host}:${config.port}: ${e.message}`);
  process.exit(1);
});
console.log(`data folder ${config.dataDir}`);
console.log(`demo student: username "${config.demoUsername}" password "${config.demoPassword}" (exam pin "${config.demoExamPin}")`);
console.log(`listening on ${service.url}`);

for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.on(signal, () => {
    service.close().then(() => process.exit(0));
  });
}
