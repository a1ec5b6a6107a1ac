// The red and green bars over a running exam in the real window when the
// service drops the heartbeat's channel and takes no new connection.
import { describeOutage, OUTAGES } from './lib/bars.mjs';

describeOutage(OUTAGES.find((o) => o.name === 'the channel is dropped'));
