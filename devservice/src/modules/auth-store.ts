// Accounts, clients, sessions and pending sign-ins/sign-ups of the authentication stand-in,
// kept in one JSON file of the service's data folder so that a restart keeps everyone signed in.
import { randomBytes, randomInt, scryptSync, timingSafeEqual } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export interface User {
  id: string;
  emailId: string;
  email: string;
  firstName: string | null;
  lastName: string | null;
  /** "salt:hash", scrypt. */
  passwordHash: string;
  /** Second factor by e-mail code after the password. */
  secondFactor: boolean;
  createdAt: number;
  updatedAt: number;
  lastSignInAt: number | null;
}

export interface Session {
  id: string;
  userId: string;
  status: "active" | "ended" | "removed";
  createdAt: number;
  updatedAt: number;
  lastActiveAt: number;
  expireAt: number;
}

export interface SignIn {
  id: string;
  status: "needs_identifier" | "needs_first_factor" | "needs_second_factor" | "complete";
  identifier: string | null;
  userId: string | null;
  firstFactorStrategy: string | null;
  secondFactorStrategy: string | null;
  createdSessionId: string | null;
  createdAt: number;
}

export interface SignUp {
  id: string;
  status: "missing_requirements" | "complete";
  email: string;
  firstName: string | null;
  lastName: string | null;
  passwordHash: string | null;
  emailVerified: boolean;
  verificationPrepared: boolean;
  createdSessionId: string | null;
  createdUserId: string | null;
  createdAt: number;
}

export interface Client {
  id: string;
  /** The client token that the app sends back in "Authorization". */
  token: string;
  sessionIds: string[];
  lastActiveSessionId: string | null;
  signInId: string | null;
  signUpId: string | null;
  createdAt: number;
  updatedAt: number;
}

export interface PendingCode {
  email: string;
  code: string;
  purpose: "sign_up" | "second_factor" | "reset_password";
  /** The sign-in or sign-up the code belongs to. */
  owner: string;
  expiresAt: number;
  attempts: number;
}

interface StoreData {
  users: User[];
  clients: Client[];
  sessions: Session[];
  signIns: SignIn[];
  signUps: SignUp[];
  codes: PendingCode[];
  readyPassword: string | null;
}

export const CODE_LIFETIME_MS = 10 * 60 * 1000;
export const SESSION_LIFETIME_MS = 7 * 24 * 60 * 60 * 1000;

export function newId(prefix: string): string {
  return `${prefix}_${randomBytes(12).toString("hex")}`;
}

export function hashPassword(password: string): string {
  const salt = randomBytes(16);
  return `${salt.toString("hex")}:${scryptSync(password, salt, 32).toString("hex")}`;
}

export function passwordMatches(password: string, stored: string): boolean {
  const [salt, hash] = stored.split(":");
  if (!salt || !hash) return false;
  const expected = Buffer.from(hash, "hex");
  const given = scryptSync(password, Buffer.from(salt, "hex"), expected.length);
  return timingSafeEqual(given, expected);
}

export function newCode(): string {
  return String(randomInt(0, 1_000_000)).padStart(6, "0");
}

export class AuthStore {
  data: StoreData;
  private readonly file: string;

  constructor(dataDir: string) {
    this.file = join(dataDir, "auth.json");
    this.data = { users: [], clients: [], sessions: [], signIns: [], signUps: [], codes: [], readyPassword: null };
    if (existsSync(this.file)) {
      try {
        this.data = { ...this.data, ...(JSON.parse(readFileSync(this.file, "utf8")) as Partial<StoreData>) };
      } catch {
        // A broken state file starts afresh; it is development data.
      }
    }
    mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  }

  save(): void {
    const temp = `${this.file}.tmp`;
    writeFileSync(temp, JSON.stringify(this.data, null, 1), { mode: 0o600 });
    renameSync(temp, this.file);
  }

  userByEmail(email: string): User | undefined {
    const wanted = email.trim().toLowerCase();
    return this.data.users.find((u) => u.email === wanted);
  }
  user(id: string | null): User | undefined {
    return id ? this.data.users.find((u) => u.id === id) : undefined;
  }
  clientByToken(token: string): Client | undefined {
    return token ? this.data.clients.find((c) => c.token === token) : undefined;
  }
  session(id: string | null): Session | undefined {
    return id ? this.data.sessions.find((s) => s.id === id) : undefined;
  }
  signIn(id: string | null): SignIn | undefined {
    return id ? this.data.signIns.find((s) => s.id === id) : undefined;
  }
  signUp(id: string | null): SignUp | undefined {
    return id ? this.data.signUps.find((s) => s.id === id) : undefined;
  }

  createUser(fields: {
    email: string;
    password: string;
    firstName?: string | null;
    lastName?: string | null;
    secondFactor?: boolean;
  }): User {
    const now = Date.now();
    const user: User = {
      id: newId("user"),
      emailId: newId("idn"),
      email: fields.email.trim().toLowerCase(),
      firstName: fields.firstName ?? null,
      lastName: fields.lastName ?? null,
      passwordHash: hashPassword(fields.password),
      secondFactor: fields.secondFactor ?? false,
      createdAt: now,
      updatedAt: now,
      lastSignInAt: null,
    };
    this.data.users.push(user);
    return user;
  }

  createClient(): Client {
    const now = Date.now();
    const client: Client = {
      id: newId("client"),
      token: `dvc_${randomBytes(24).toString("base64url")}`,
      sessionIds: [],
      lastActiveSessionId: null,
      signInId: null,
      signUpId: null,
      createdAt: now,
      updatedAt: now,
    };
    this.data.clients.push(client);
    return client;
  }

  /** A new active session of `userId` on `client`, which becomes its last active one. */
  startSession(client: Client, userId: string): Session {
    const now = Date.now();
    const session: Session = {
      id: newId("sess"),
      userId,
      status: "active",
      createdAt: now,
      updatedAt: now,
      lastActiveAt: now,
      expireAt: now + SESSION_LIFETIME_MS,
    };
    this.data.sessions.push(session);
    client.sessionIds.push(session.id);
    client.lastActiveSessionId = session.id;
    client.updatedAt = now;
    const user = this.user(userId);
    if (user) user.lastSignInAt = now;
    return session;
  }

  /** Active sessions of the client, oldest first. */
  activeSessions(client: Client): Session[] {
    return client.sessionIds
      .map((id) => this.session(id))
      .filter((s): s is Session => s !== undefined && s.status === "active" && s.expireAt > Date.now());
  }

  endSessions(client: Client): void {
    for (const s of this.activeSessions(client)) {
      s.status = "removed";
      s.updatedAt = Date.now();
    }
    client.sessionIds = [];
    client.lastActiveSessionId = null;
    client.updatedAt = Date.now();
  }

  issueCode(email: string, purpose: PendingCode["purpose"], owner: string): PendingCode {
    this.data.codes = this.data.codes.filter((c) => c.owner !== owner);
    const code: PendingCode = { email, code: newCode(), purpose, owner, expiresAt: Date.now() + CODE_LIFETIME_MS, attempts: 0 };
    this.data.codes.push(code);
    return code;
  }

  codeOf(owner: string): PendingCode | undefined {
    return this.data.codes.find((c) => c.owner === owner);
  }

  dropCode(owner: string): void {
    this.data.codes = this.data.codes.filter((c) => c.owner !== owner);
  }
}
