// A socket.io server for the host's network tests, on 127.0.0.1 only, on a
// free port or the one given with --port; over TLS with --tls-cert and
// --tls-key (PEM files).
//
// Prints "PORT <n>" once it listens, then one JSON line per thing it saw:
//   {"ev":"packet","data":"<engine.io message text>"}  every message packet, in order
//   {"ev":"connection","id":..,"auth":{..}}           a namespace join accepted
//   {"ev":"refused","auth":{..}}                       a namespace join refused
//   {"ev":"event","name":..,"args":[..]}               an event from the client
//   {"ev":"pong"}                                      a pong answering our ping
//   {"ev":"disconnect","reason":..}                    a namespace socket left
//   {"ev":"ok","cmd":..}                               a command of stdin done
//
// Commands on stdin, one JSON object a line:
//   {"cmd":"token","value":"t"}       the token a join must carry (default "good")
//   {"cmd":"refuse","message":"m"}    refuse every join with this error message
//   {"cmd":"accept"}                  accept joins that carry the token again
//   {"cmd":"hold"}                    keep new joins waiting until "release"
//   {"cmd":"release"}                 let the waiting joins go on
//   {"cmd":"emit","event":"e","args":[..]}       to every joined socket
//   {"cmd":"emit-binary","event":"e"}            an event with one binary attachment
//   {"cmd":"disconnect"}              the server disconnects every joined socket
//   {"cmd":"silence"}                 stop pinging every open connection
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createTlsServer } from "node:https";
import { createInterface } from "node:readline";
import { Server } from "socket.io";

const args = new Map();
for (let i = 2; i + 1 < process.argv.length; i += 2) args.set(process.argv[i], process.argv[i + 1]);
const namespace = args.get("--namespace") ?? "/secure-exam/student";
const pingInterval = Number(args.get("--ping-interval") ?? 25000);
const pingTimeout = Number(args.get("--ping-timeout") ?? 20000);
const port = Number(args.get("--port") ?? 0);

const out = (record) => process.stdout.write(JSON.stringify(record) + "\n");

let token = "good";
let refusal = null;
let held = false;
let waiting = [];

const tlsCert = args.get("--tls-cert");
const http = tlsCert
  ? createTlsServer({ cert: readFileSync(tlsCert), key: readFileSync(args.get("--tls-key")) })
  : createServer();
const io = new Server(http, { transports: ["websocket"], pingInterval, pingTimeout });

io.engine.on("connection", (conn) => {
  conn.on("packet", (packet) => {
    if (packet.type === "message") out({ ev: "packet", data: String(packet.data) });
    if (packet.type === "pong") out({ ev: "pong" });
  });
});

const nsp = io.of(namespace);
nsp.use((socket, next) => {
  const decide = () => {
    const auth = socket.handshake.auth;
    if (refusal !== null) {
      out({ ev: "refused", auth });
      next(new Error(refusal));
    } else if (auth?.token !== token) {
      out({ ev: "refused", auth });
      next(new Error("invalid token"));
    } else {
      next();
    }
  };
  if (held) waiting.push(decide);
  else decide();
});
nsp.on("connection", (socket) => {
  out({ ev: "connection", id: socket.id, auth: socket.handshake.auth });
  socket.onAny((name, ...rest) => out({ ev: "event", name, args: rest }));
  socket.on("disconnect", (reason) => out({ ev: "disconnect", reason }));
});

const commands = {
  token: (c) => { token = c.value; },
  refuse: (c) => { refusal = c.message; },
  accept: () => { refusal = null; },
  hold: () => { held = true; },
  release: () => {
    held = false;
    const run = waiting;
    waiting = [];
    run.forEach((decide) => decide());
  },
  emit: (c) => nsp.emit(c.event, ...(c.args ?? [])),
  "emit-binary": (c) => nsp.emit(c.event, Buffer.from([1, 2, 3])),
  disconnect: () => nsp.disconnectSockets(true),
  silence: () => {
    for (const conn of Object.values(io.engine.clients)) {
      conn.schedulePing = () => {};
      clearTimeout(conn.pingIntervalTimer);
      clearTimeout(conn.pingTimeoutTimer);
    }
  },
};

createInterface({ input: process.stdin }).on("line", (line) => {
  let command;
  try {
    command = JSON.parse(line);
  } catch {
    out({ ev: "bad-command", line });
    return;
  }
  const run = commands[command.cmd];
  if (!run) {
    out({ ev: "bad-command", line });
    return;
  }
  run(command);
  out({ ev: "ok", cmd: command.cmd });
});
process.stdin.on("end", () => process.exit(0));

http.listen(port, "127.0.0.1", () => process.stdout.write(`PORT ${http.address().port}\n`));
