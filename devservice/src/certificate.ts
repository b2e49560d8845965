// The service's TLS certificate: self-signed for 127.0.0.1, made once and kept, so that builds
// which trust it (the dev and test presets name its file) keep trusting it across runs.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync } from "node:fs";
import { homedir } from "node:os";
import { dirname, join } from "node:path";

/** The user's data folder of the service: $XDG_DATA_HOME/ulmio-devservice or ~/.local/share/…. */
export function userDataDir(): string {
  const base = process.env.XDG_DATA_HOME || join(homedir(), ".local", "share");
  return join(base, "ulmio-devservice");
}

export function defaultCertificateFile(): string {
  return join(userDataDir(), "certificate.pem");
}

export interface Certificate {
  certFile: string;
  cert: Buffer;
  key: Buffer;
}

/** Reads the certificate at `certFile` (key beside it in "key.pem"), making both when missing. */
export function ensureCertificate(certFile: string, log: (line: string) => void): Certificate {
  const keyFile = join(dirname(certFile), "key.pem");
  if (!existsSync(certFile) || !existsSync(keyFile)) {
    mkdirSync(dirname(certFile), { recursive: true, mode: 0o700 });
    // A leaf certificate (not a CA) names the address and host name the app uses; trusting
    // this one file is all a client needs.
    execFileSync(
      "openssl",
      [
        "req",
        "-x509",
        "-newkey",
        "ec",
        "-pkeyopt",
        "ec_paramgen_curve:prime256v1",
        "-nodes",
        "-days",
        "3650",
        "-subj",
        "/CN=Ulmio development service",
        "-addext",
        "subjectAltName=IP:127.0.0.1,DNS:localhost",
        "-addext",
        "basicConstraints=critical,CA:FALSE",
        "-addext",
        "keyUsage=critical,digitalSignature",
        "-addext",
        "extendedKeyUsage=serverAuth",
        "-keyout",
        keyFile,
        "-out",
        certFile,
      ],
      { stdio: ["ignore", "ignore", "pipe"] },
    );
    chmodSync(keyFile, 0o600);
    log(`devservice: made a new certificate ${certFile}`);
  }
  return { certFile, cert: readFileSync(certFile), key: readFileSync(keyFile) };
}
