// The development service's command line:
//   node dist/src/main.js [--port 8443] [--host 127.0.0.1] [--data-dir DIR] [--certificate FILE]
//                         [--exit-with-stdin]
// It prints "devservice: listening on <url>" once it answers requests. With --exit-with-stdin it
// ends when its standard input closes, so a test or script that dies takes the service with it.
import { join } from "node:path";
import { parseArgs } from "node:util";
import { defaultCertificateFile, userDataDir } from "./certificate.js";
import { startService } from "./server.js";

const { values } = parseArgs({
  options: {
    port: { type: "string", default: "8443" },
    host: { type: "string", default: "127.0.0.1" },
    "data-dir": { type: "string" },
    certificate: { type: "string" },
    "exit-with-stdin": { type: "boolean", default: false },
  },
});

const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`devservice: bad port ${values.port}`);
  process.exit(2);
}

try {
  const service = await startService({
    host: values.host!,
    port,
    dataDir: values["data-dir"] ?? join(userDataDir(), "data"),
    certFile: values.certificate ?? defaultCertificateFile(),
  });
  console.log(`devservice: certificate ${service.certFile}`);
  console.log(`devservice: data in ${service.core.dataDir}`);
  console.log(`devservice: listening on ${service.url}`);
  const stop = () => {
    void service.close().then(() => process.exit(0));
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  if (values["exit-with-stdin"]) {
    process.stdin.on("end", stop);
    process.stdin.on("error", stop);
    process.stdin.resume();
  }
} catch (error) {
  const text = error instanceof Error ? error.message : String(error);
  console.error(`devservice: cannot start: ${text}`);
  process.exit(1);
}
