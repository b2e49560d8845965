// The HTTPS server around the core, with every module registered.
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { DevServiceCore } from "./app.js";
import { ensureCertificate } from "./certificate.js";
import { modules } from "./modules/index.js";

export interface StartOptions {
  host: string;
  port: number;
  dataDir: string;
  certFile: string;
  log?: (line: string) => void;
}

export interface RunningService {
  server: Server;
  core: DevServiceCore;
  url: string;
  certFile: string;
  close(): Promise<void>;
}

export async function startService(options: StartOptions): Promise<RunningService> {
  const log = options.log ?? ((line: string) => console.log(line));
  const certificate = ensureCertificate(options.certFile, log);
  const core = new DevServiceCore({ dataDir: options.dataDir, log });
  for (const register of modules) register(core);

  const server = createServer({ cert: certificate.cert, key: certificate.key }, (req, res) => {
    void core.handle(req, res);
  });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port, options.host, () => {
      server.off("error", reject);
      resolve();
    });
  });
  const { port } = server.address() as AddressInfo;
  return {
    server,
    core,
    url: `https://${options.host}:${port}`,
    certFile: certificate.certFile,
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
