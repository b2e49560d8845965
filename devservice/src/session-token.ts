// Session tokens: HS256 JWTs signed with a secret made for this run of the service, so a token
// from an earlier run is refused and its holder fetches a new one.
import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";

const secret = randomBytes(32);

export interface SessionClaims {
  sub: string;
  sid: string;
  iss: string;
  iat: number;
  exp: number;
  nbf?: number;
  azp?: string;
}

function base64url(data: Buffer | string): string {
  return Buffer.from(data).toString("base64url");
}

export function signSessionToken(claims: SessionClaims): string {
  const head = base64url(JSON.stringify({ alg: "HS256", typ: "JWT", kid: "devservice" }));
  const body = base64url(JSON.stringify(claims));
  const signature = createHmac("sha256", secret).update(`${head}.${body}`).digest();
  return `${head}.${body}.${base64url(signature)}`;
}

/** The claims of a token signed in this run and not expired; null otherwise. */
export function verifySessionToken(token: string, nowSeconds = Math.floor(Date.now() / 1000)): SessionClaims | null {
  const parts = token.split(".");
  if (parts.length !== 3) return null;
  const [head, body, signature] = parts as [string, string, string];
  const expected = createHmac("sha256", secret).update(`${head}.${body}`).digest();
  const given = Buffer.from(signature, "base64url");
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
  try {
    const header = JSON.parse(Buffer.from(head, "base64url").toString("utf8")) as { alg?: string };
    if (header.alg !== "HS256") return null;
    const claims = JSON.parse(Buffer.from(body, "base64url").toString("utf8")) as SessionClaims;
    if (typeof claims.sub !== "string" || typeof claims.exp !== "number" || claims.exp <= nowSeconds) return null;
    return claims;
  } catch {
    return null;
  }
}
