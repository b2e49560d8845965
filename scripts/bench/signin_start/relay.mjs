// A TCP relay in front of the development service that stands in for a slow network: every chunk
// the app sends is handed on `delay` ms after it arrived (in order), answers come back at once.
// So each exchange (a TLS handshake leg, a request on an open connection) costs one delay, as a
// round trip would. With delay 0 it only passes bytes through. It speaks no TLS; the app still
// talks to the service itself, on the address the test build names.
import { connect, createServer } from "node:net";

/**
 * Listens on `listen` ({host, port}) and relays to `target` ({host, port}). `delay` can be
 * changed between runs; `events` records, per connection, when it opened and when each chunk
 * from the app and from the service arrived (ms since `since`), for a timeline of what the app asked and when.
 */
export async function startRelay({ listen, target, delay = 0 }) {
  const sockets = new Set();
  let connections = 0;
  const relay = {
    delay,
    since: performance.now(),
    events: [],
    /** Starts a new timeline from now. */
    mark() {
      relay.since = performance.now();
      relay.events = [];
    },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
  const at = () => performance.now() - relay.since;

  const server = createServer((app) => {
    const id = ++connections;
    const delay = relay.delay; // one connection keeps the delay it started with
    relay.events.push({ at: at(), connection: id, what: "open" });
    const service = connect(target);
    for (const socket of [app, service]) {
      sockets.add(socket);
      socket.setNoDelay(true);
      socket.on("close", () => sockets.delete(socket));
      socket.on("error", () => {
        app.destroy();
        service.destroy();
      });
    }
    service.on("data", (chunk) => {
      relay.events.push({ at: at(), connection: id, what: "answer", bytes: chunk.length });
      app.write(chunk);
    });
    service.on("end", () => app.end());
    // Timers of one duration fire in the order they were set, so chunks keep their order.
    let pending = 0;
    let ended = false;
    app.on("data", (chunk) => {
      relay.events.push({ at: at(), connection: id, what: "send", bytes: chunk.length });
      if (delay === 0) {
        service.write(chunk);
        return;
      }
      pending++;
      setTimeout(() => {
        pending--;
        if (!service.destroyed) service.write(chunk);
        if (ended && pending === 0) service.end();
      }, delay);
    });
    app.on("end", () => {
      ended = true;
      if (pending === 0) service.end();
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(listen.port, listen.host, resolve);
  });
  return relay;
}
