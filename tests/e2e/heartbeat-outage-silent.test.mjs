// The red and green bars over a running exam in the real window when the
// service keeps the heartbeat's channel open but goes silent on it.
import { describeOutage, OUTAGES } from './lib/bars.mjs';

describeOutage(OUTAGES.find((o) => o.name === 'the service side stays open but goes silent'));
