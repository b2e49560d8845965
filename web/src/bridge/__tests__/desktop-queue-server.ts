// The development service's desktop queue module on a plain local HTTP server, behind a small
// stand-in for the service core: routes with ":name" segments, JSON bodies, and the user taken
// from "Authorization: Bearer <user id>" (no session tokens, so the poller's tests and the
// benchmark need no sign-in).
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { DevHandler } from "../../../../devservice/src/app";
import { DesktopQueue, register } from "../../../../devservice/src/modules/desktop";

export interface QueueServer {
  url: string;
  queue: DesktopQueue;
  /** Every request the server received: method, path and headers. */
  seen: { method: string; path: string; headers: IncomingMessage["headers"] }[];
  control<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  close(): Promise<void>;
}

export async function startQueueServer(): Promise<QueueServer> {
  const routes: { method: string; parts: string[]; handler: DevHandler }[] = [];
  const queue = new DesktopQueue();
  const seen: QueueServer["seen"] = [];
  register(
    {
      route: (method, pattern, handler) => routes.push({ method, parts: pattern.split("/"), handler }),
      sendJson: (res, status, body) => {
        res.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(body));
      },
      log: () => {},
      dataDir: "",
    },
    queue,
  );
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", async () => {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      seen.push({ method: req.method ?? "", path: url.pathname, headers: req.headers });
      const pieces = url.pathname.split("/");
      for (const route of routes) {
        if (route.method !== req.method || route.parts.length !== pieces.length) continue;
        const params: Record<string, string> = {};
        if (
          !route.parts.every((p, i) => (p.startsWith(":") ? ((params[p.slice(1)] = decodeURIComponent(pieces[i])), true) : p === pieces[i]))
        )
          continue;
        const body = Buffer.concat(chunks);
        const auth = req.headers.authorization ?? "";
        try {
          await route.handler(
            {
              method: req.method ?? "",
              url,
              params,
              headers: req.headers,
              body,
              form: () => new URLSearchParams(body.toString("utf8")),
              json: <T>() => JSON.parse(body.toString("utf8") || "null") as T,
              userId: auth.startsWith("Bearer ") ? auth.slice(7) : null,
            },
            res,
          );
        } catch (error) {
          res.writeHead(400).end(String(error));
        }
        return;
      }
      res.writeHead(404).end();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    url,
    queue,
    seen,
    async control<T>(method: string, path: string, body?: unknown) {
      const response = await fetch(`${url}${path}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
      return (await response.json()) as T;
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
