// Stand-in for the authentication service's frontend API: the subset that the browser SDK and
// the app's native client use. Sign-up with an e-mail code, password sign-in with an e-mail
// code as second factor, password reset, sign-out and session tokens. Nothing sends mail:
// codes are printed on the service's console (and readable through /__control/auth/code).
import type { ServerResponse } from "node:http";
import { randomBytes } from "node:crypto";
import type { DevRequest, DevService } from "../app.js";
import { signSessionToken } from "../session-token.js";
import {
  AuthStore,
  type Client,
  type Session,
  type SignIn,
  type SignUp,
  type User,
  hashPassword,
  newId,
  passwordMatches,
} from "./auth-store.js";

export const READY_ACCOUNT_EMAIL = "ready@ulmio.test";
const TOKEN_LIFETIME_SECONDS = 60;
const MIN_PASSWORD_LENGTH = 8;
const MAX_CODE_ATTEMPTS = 5;
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

class FapiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly longMessage: string = message,
    readonly param?: string,
  ) {
    super(message);
  }
}

const errors = {
  identifierNotFound: () =>
    new FapiError(422, "form_identifier_not_found", "Couldn't find your account.", "Couldn't find your account.", "identifier"),
  passwordIncorrect: () =>
    new FapiError(
      422,
      "form_password_incorrect",
      "Password is incorrect. Try again, or use another method.",
      "Password is incorrect. Try again, or use another method.",
      "password",
    ),
  passwordTooShort: () =>
    new FapiError(
      422,
      "form_password_length_too_short",
      "Passwords must be 8 characters or more.",
      "Passwords must be 8 characters or more.",
      "password",
    ),
  emailInvalid: (param: string) =>
    new FapiError(
      422,
      "form_param_format_invalid",
      "Email address must be a valid email address.",
      "Email address must be a valid email address.",
      param,
    ),
  emailTaken: () =>
    new FapiError(
      422,
      "form_identifier_exists",
      "That email address is taken. Please try another.",
      "That email address is taken. Please try another.",
      "email_address",
    ),
  codeIncorrect: () => new FapiError(422, "form_code_incorrect", "Incorrect code", "Incorrect code", "code"),
  codeExpired: () =>
    new FapiError(
      422,
      "verification_expired",
      "This verification has expired. Please request a new code.",
      "This verification has expired. Please request a new code.",
      "code",
    ),
  tooManyAttempts: () =>
    new FapiError(
      422,
      "verification_failed",
      "Too many failed attempts. Please request a new code.",
      "Too many failed attempts. Please request a new code.",
      "code",
    ),
  notPrepared: () => new FapiError(422, "verification_missing", "Request a code first.", "Request a code first.", "code"),
  strategyInvalid: () =>
    new FapiError(
      422,
      "strategy_for_user_invalid",
      "This verification strategy is not available for this account.",
      "This verification strategy is not available for this account.",
      "strategy",
    ),
  missingParam: (param: string) => new FapiError(422, "form_param_missing", `${param} is missing.`, `${param} is missing.`, param),
  notFound: (what: string) => new FapiError(404, "resource_not_found", `${what} not found`),
  signedOut: () => new FapiError(401, "authentication_invalid", "Session is not active"),
};

/** Times are whole milliseconds since the epoch. */
function verification(status: "unverified" | "verified", strategy: string, expireAt: number | null, attempts = 0) {
  return { object: "verification", status, strategy, attempts, expire_at: expireAt, error: null };
}

function emailJson(user: User) {
  return {
    object: "email_address",
    id: user.emailId,
    email_address: user.email,
    reserved: false,
    verification: { ...verification("verified", "email_code", null), attempts: null },
    linked_to: [],
    matches_sso_connection: false,
    created_at: user.createdAt,
    updated_at: user.updatedAt,
  };
}

function userJson(user: User) {
  return {
    object: "user",
    id: user.id,
    external_id: null,
    primary_email_address_id: user.emailId,
    primary_phone_number_id: null,
    primary_web3_wallet_id: null,
    username: null,
    first_name: user.firstName,
    last_name: user.lastName,
    image_url: "",
    has_image: false,
    profile_image_url: "",
    email_addresses: [emailJson(user)],
    phone_numbers: [],
    web3_wallets: [],
    external_accounts: [],
    enterprise_accounts: [],
    passkeys: [],
    saml_accounts: [],
    organization_memberships: [],
    password_enabled: true,
    totp_enabled: false,
    backup_code_enabled: false,
    two_factor_enabled: user.secondFactor,
    public_metadata: {},
    unsafe_metadata: {},
    last_sign_in_at: user.lastSignInAt,
    create_organization_enabled: false,
    create_organizations_limit: null,
    delete_self_enabled: true,
    legal_accepted_at: null,
    created_at: user.createdAt,
    updated_at: user.updatedAt,
  };
}

export interface AuthModuleOptions {
  /** The ready account's e-mail (default ready@ulmio.test); its password is made at first start. */
  readyEmail?: string;
  /** Issuer written into session tokens. */
  issuer?: string;
}

export class AuthModule {
  readonly store: AuthStore;
  private readonly issuer: string;

  constructor(
    private readonly app: DevService,
    options: AuthModuleOptions = {},
  ) {
    this.store = new AuthStore(app.dataDir);
    this.issuer = options.issuer ?? "https://127.0.0.1:8443";
    this.ensureReadyAccount(options.readyEmail ?? READY_ACCOUNT_EMAIL);
  }

  private ensureReadyAccount(email: string): void {
    const data = this.store.data;
    if (!data.readyPassword) data.readyPassword = `ulmio-${randomBytes(6).toString("base64url")}`;
    let user = this.store.userByEmail(email);
    if (!user) {
      user = this.store.createUser({ email, password: data.readyPassword, firstName: "Ready", lastName: "User", secondFactor: true });
    }
    this.store.save();
    this.app.log(
      `devservice: ready account ${user.email} password ${data.readyPassword}` + " (second factor: an e-mail code, printed here)",
    );
  }

  // --- resources ---------------------------------------------------------------------------

  private sessionJson(session: Session) {
    const user = this.store.user(session.userId)!;
    const now = Math.floor(Date.now() / 1000);
    const jwt = signSessionToken({
      sub: user.id,
      sid: session.id,
      iss: this.issuer,
      iat: now,
      nbf: now - 5,
      exp: now + TOKEN_LIFETIME_SECONDS,
    });
    return {
      object: "session",
      id: session.id,
      status: session.status,
      expire_at: session.expireAt,
      abandon_at: session.expireAt,
      last_active_at: session.lastActiveAt,
      last_active_token: { object: "token", jwt },
      last_active_organization_id: null,
      actor: null,
      tasks: null,
      factor_verification_age: null,
      user: userJson(user),
      public_user_data: {
        first_name: user.firstName,
        last_name: user.lastName,
        image_url: "",
        has_image: false,
        identifier: user.email,
        user_id: user.id,
      },
      created_at: session.createdAt,
      updated_at: session.updatedAt,
    };
  }

  private signInJson(signIn: SignIn) {
    const user = this.store.user(signIn.userId);
    const code = this.store.codeOf(signIn.id);
    const firstFactors = user
      ? [{ strategy: "password" }, { strategy: "reset_password_email_code", safe_identifier: user.email, email_address_id: user.emailId }]
      : [];
    const secondFactors =
      user && user.secondFactor ? [{ strategy: "email_code", safe_identifier: user.email, email_address_id: user.emailId }] : null;
    return {
      object: "sign_in",
      id: signIn.id,
      status: signIn.status,
      identifier: signIn.identifier,
      supported_identifiers: ["email_address"],
      supported_first_factors: firstFactors,
      supported_second_factors: signIn.status === "needs_second_factor" ? secondFactors : null,
      first_factor_verification:
        signIn.firstFactorStrategy === null
          ? null
          : verification(
              signIn.status === "needs_first_factor" ? "unverified" : "verified",
              signIn.firstFactorStrategy,
              code?.purpose === "reset_password" ? code.expiresAt : null,
            ),
      second_factor_verification:
        signIn.secondFactorStrategy === null
          ? null
          : verification(
              signIn.status === "needs_second_factor" ? "unverified" : "verified",
              signIn.secondFactorStrategy,
              code?.purpose === "second_factor" ? code.expiresAt : null,
            ),
      user_data: user ? { first_name: user.firstName, last_name: user.lastName, image_url: "", has_image: false } : null,
      created_session_id: signIn.createdSessionId,
      abandon_at: signIn.createdAt + 24 * 60 * 60 * 1000,
    };
  }

  private signUpJson(signUp: SignUp) {
    const code = this.store.codeOf(signUp.id);
    return {
      object: "sign_up",
      id: signUp.id,
      status: signUp.status,
      required_fields: ["email_address", "password"],
      optional_fields: ["first_name", "last_name"],
      missing_fields: [],
      unverified_fields: signUp.emailVerified ? [] : ["email_address"],
      verifications: {
        email_address: {
          ...verification(signUp.emailVerified ? "verified" : "unverified", "email_code", code?.expiresAt ?? null),
          next_action: signUp.emailVerified ? "" : "needs_attempt",
          supported_strategies: ["email_code"],
        },
        phone_number: null,
        web3_wallet: null,
        external_account: null,
      },
      username: null,
      email_address: signUp.email,
      phone_number: null,
      web3_wallet: null,
      first_name: signUp.firstName,
      last_name: signUp.lastName,
      has_password: signUp.passwordHash !== null,
      unsafe_metadata: {},
      public_metadata: {},
      custom_action: false,
      external_id: null,
      created_session_id: signUp.createdSessionId,
      created_user_id: signUp.createdUserId,
      abandon_at: signUp.createdAt + 24 * 60 * 60 * 1000,
      legal_accepted_at: null,
    };
  }

  clientJson(client: Client) {
    const signIn = this.store.signIn(client.signInId);
    const signUp = this.store.signUp(client.signUpId);
    return {
      object: "client",
      id: client.id,
      sessions: this.store.activeSessions(client).map((s) => this.sessionJson(s)),
      sign_in: signIn ? this.signInJson(signIn) : null,
      sign_up: signUp ? this.signUpJson(signUp) : null,
      last_active_session_id: client.lastActiveSessionId,
      last_authentication_strategy: null,
      captcha_bypass: false,
      cookie_expires_at: null,
      created_at: client.createdAt,
      updated_at: client.updatedAt,
    };
  }

  // --- requests ------------------------------------------------------------------------------

  /** The client named by the request's client token, if any. */
  private clientOf(req: DevRequest): Client | undefined {
    const header = req.headers.authorization;
    if (typeof header !== "string") return undefined;
    const token = header.startsWith("Bearer ") ? header.slice(7).trim() : header.trim();
    return this.store.clientByToken(token);
  }

  /** The request's client, made on first use; its token goes back in "Authorization". */
  private clientFor(req: DevRequest, res: ServerResponse): Client {
    const client = this.clientOf(req) ?? this.store.createClient();
    res.setHeader("Authorization", client.token);
    return client;
  }

  private params(req: DevRequest): URLSearchParams {
    const type = String(req.headers["content-type"] ?? "");
    if (type.includes("application/json") && req.body.length > 0) {
      const values = req.json<Record<string, unknown>>();
      const out = new URLSearchParams();
      for (const [k, v] of Object.entries(values ?? {})) if (v !== null && v !== undefined) out.set(k, String(v));
      return out;
    }
    return req.form();
  }

  private answer(res: ServerResponse, response: unknown, client: Client | null): void {
    this.store.save();
    this.app.sendJson(res, 200, { response, client: client ? this.clientJson(client) : null });
  }

  private fail(res: ServerResponse, error: FapiError): void {
    this.store.save();
    this.app.sendJson(res, error.status, {
      errors: [
        {
          code: error.code,
          message: error.message,
          long_message: error.longMessage,
          meta: error.param ? { param_name: error.param } : {},
        },
      ],
      clerk_trace_id: newId("trace"),
    });
  }

  /** Wraps a frontend-API handler: FapiError becomes the service's error answer. */
  private fapi(handler: (req: DevRequest, res: ServerResponse) => void) {
    return (req: DevRequest, res: ServerResponse) => {
      try {
        handler(req, res);
      } catch (error) {
        if (error instanceof FapiError) this.fail(res, error);
        else throw error;
      }
    };
  }

  private printCode(email: string, code: string, what: string): void {
    this.app.log(`devservice: ${what} code for ${email}: ${code}`);
  }

  /** Checks a code against the pending one of `owner`; the code is used up on success. */
  private checkCode(owner: string, given: string | null): void {
    const pending = this.store.codeOf(owner);
    if (!pending) throw errors.notPrepared();
    if (pending.expiresAt <= Date.now()) throw errors.codeExpired();
    if (pending.attempts >= MAX_CODE_ATTEMPTS) throw errors.tooManyAttempts();
    if (!given || given.trim() !== pending.code) {
      pending.attempts += 1;
      throw errors.codeIncorrect();
    }
    this.store.dropCode(owner);
  }

  private completeSignIn(client: Client, signIn: SignIn, user: User): void {
    const session = this.store.startSession(client, user.id);
    signIn.status = "complete";
    signIn.createdSessionId = session.id;
    client.signInId = null;
  }

  /** After a correct password or reset: a second factor when the account has one, else a session. */
  private afterFirstFactor(client: Client, signIn: SignIn, user: User): void {
    if (user.secondFactor) {
      signIn.status = "needs_second_factor";
    } else {
      this.completeSignIn(client, signIn, user);
    }
  }

  private pendingSignIn(client: Client, id: string | undefined): SignIn {
    const signIn = this.store.signIn(id ?? null);
    if (!signIn || client.signInId !== signIn.id) throw errors.notFound("sign in");
    return signIn;
  }

  private pendingSignUp(client: Client, id: string | undefined): SignUp {
    const signUp = this.store.signUp(id ?? null);
    if (!signUp || client.signUpId !== signUp.id) throw errors.notFound("sign up");
    return signUp;
  }

  register(): void {
    const app = this.app;

    app.route("GET", "/v1/environment", (_req, res) => {
      app.sendJson(res, 200, {
        object: "environment",
        id: "env_devservice",
        maintenance_mode: false,
      });
    });

    app.route("POST", "/v1/dev_browser", (_req, res) => {
      app.sendJson(res, 200, { object: "dev_browser", id: newId("dvb"), token: randomBytes(16).toString("hex") });
    });

    app.route("GET", "/v1/client", (req, res) => {
      const client = this.clientOf(req);
      if (client) res.setHeader("Authorization", client.token);
      app.sendJson(res, 200, { response: client ? this.clientJson(client) : null, client: null });
    });

    app.route(
      "POST",
      "/v1/client",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        this.answer(res, this.clientJson(client), null);
      }),
    );

    // Sign-out of every session of the client.
    app.route(
      "DELETE",
      "/v1/client/sessions",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        this.store.endSessions(client);
        this.app.log("devservice: signed out");
        this.answer(res, this.clientJson(client), client);
      }),
    );

    app.route(
      "DELETE",
      "/v1/client",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        this.store.endSessions(client);
        client.signInId = null;
        client.signUpId = null;
        this.app.log("devservice: signed out");
        this.answer(res, this.clientJson(client), null);
      }),
    );

    for (const action of ["remove", "end"]) {
      app.route(
        "POST",
        `/v1/client/sessions/:id/${action}`,
        this.fapi((req, res) => {
          const client = this.clientFor(req, res);
          const session = this.store.session(req.params.id ?? null);
          if (!session || !client.sessionIds.includes(session.id)) throw errors.notFound("session");
          session.status = action === "remove" ? "removed" : "ended";
          session.updatedAt = Date.now();
          client.sessionIds = client.sessionIds.filter((id) => id !== session.id);
          if (client.lastActiveSessionId === session.id) client.lastActiveSessionId = client.sessionIds.at(-1) ?? null;
          this.answer(res, { ...this.sessionJson(session) }, client);
        }),
      );
    }

    app.route(
      "POST",
      "/v1/client/sessions/:id/touch",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const session = this.store.activeSessions(client).find((s) => s.id === req.params.id);
        if (!session) throw errors.signedOut();
        session.lastActiveAt = Date.now();
        client.lastActiveSessionId = session.id;
        this.answer(res, this.sessionJson(session), client);
      }),
    );

    const token = this.fapi((req, res) => {
      const client = this.clientOf(req);
      const session = client && this.store.activeSessions(client).find((s) => s.id === req.params.id);
      if (!client || !session) throw errors.signedOut();
      res.setHeader("Authorization", client.token);
      const { last_active_token } = this.sessionJson(session);
      app.sendJson(res, 200, last_active_token);
    });
    app.route("POST", "/v1/client/sessions/:id/tokens", token);
    app.route("POST", "/v1/client/sessions/:id/tokens/:template", token);

    // --- sign-in ---

    app.route(
      "POST",
      "/v1/client/sign_ins",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const p = this.params(req);
        const strategy = p.get("strategy");
        const identifier = p.get("identifier")?.trim() ?? "";
        const signIn: SignIn = {
          id: newId("sia"),
          status: "needs_identifier",
          identifier: identifier || null,
          userId: null,
          firstFactorStrategy: null,
          secondFactorStrategy: null,
          createdSessionId: null,
          createdAt: Date.now(),
        };
        if (identifier) {
          const user = this.store.userByEmail(identifier);
          if (!user) throw errors.identifierNotFound();
          signIn.userId = user.id;
          signIn.status = "needs_first_factor";
          if (strategy === "password") {
            const password = p.get("password");
            if (!password) throw errors.missingParam("password");
            if (!passwordMatches(password, user.passwordHash)) throw errors.passwordIncorrect();
            signIn.firstFactorStrategy = "password";
            this.afterFirstFactor(client, signIn, user);
          } else if (strategy === "reset_password_email_code") {
            signIn.firstFactorStrategy = strategy;
            const code = this.store.issueCode(user.email, "reset_password", signIn.id);
            this.printCode(user.email, code.code, "password reset");
          } else if (strategy) {
            throw errors.strategyInvalid();
          }
        }
        this.store.data.signIns.push(signIn);
        if (signIn.status !== "complete") client.signInId = signIn.id;
        this.answer(res, this.signInJson(signIn), client);
      }),
    );

    app.route(
      "GET",
      "/v1/client/sign_ins/:id",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const signIn = this.pendingSignIn(client, req.params.id);
        this.answer(res, this.signInJson(signIn), client);
      }),
    );

    app.route(
      "POST",
      "/v1/client/sign_ins/:id/prepare_first_factor",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const signIn = this.pendingSignIn(client, req.params.id);
        const user = this.store.user(signIn.userId);
        const strategy = this.params(req).get("strategy");
        if (!user || strategy !== "reset_password_email_code") throw errors.strategyInvalid();
        signIn.firstFactorStrategy = strategy;
        signIn.status = "needs_first_factor";
        const code = this.store.issueCode(user.email, "reset_password", signIn.id);
        this.printCode(user.email, code.code, "password reset");
        this.answer(res, this.signInJson(signIn), client);
      }),
    );

    app.route(
      "POST",
      "/v1/client/sign_ins/:id/attempt_first_factor",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const signIn = this.pendingSignIn(client, req.params.id);
        const user = this.store.user(signIn.userId);
        if (!user || signIn.status !== "needs_first_factor") throw errors.strategyInvalid();
        const p = this.params(req);
        const strategy = p.get("strategy");
        if (strategy === "password") {
          if (!passwordMatches(p.get("password") ?? "", user.passwordHash)) throw errors.passwordIncorrect();
          signIn.firstFactorStrategy = "password";
          this.afterFirstFactor(client, signIn, user);
        } else if (strategy === "reset_password_email_code") {
          const password = p.get("password");
          if (password !== null && password.length < MIN_PASSWORD_LENGTH) throw errors.passwordTooShort();
          this.checkCode(signIn.id, p.get("code"));
          if (password === null) {
            // The new password follows in reset_password.
            (signIn as { status: string }).status = "needs_new_password";
          } else {
            this.setPassword(user, password);
            this.afterFirstFactor(client, signIn, user);
          }
        } else {
          throw errors.strategyInvalid();
        }
        this.answer(res, this.signInJson(signIn), client);
      }),
    );

    app.route(
      "POST",
      "/v1/client/sign_ins/:id/reset_password",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const signIn = this.pendingSignIn(client, req.params.id);
        const user = this.store.user(signIn.userId);
        if (!user || (signIn.status as string) !== "needs_new_password") throw errors.strategyInvalid();
        const password = this.params(req).get("password") ?? "";
        if (password.length < MIN_PASSWORD_LENGTH) throw errors.passwordTooShort();
        this.setPassword(user, password);
        this.afterFirstFactor(client, signIn, user);
        this.answer(res, this.signInJson(signIn), client);
      }),
    );

    app.route(
      "POST",
      "/v1/client/sign_ins/:id/prepare_second_factor",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const signIn = this.pendingSignIn(client, req.params.id);
        const user = this.store.user(signIn.userId);
        if (!user || signIn.status !== "needs_second_factor" || this.params(req).get("strategy") !== "email_code") {
          throw errors.strategyInvalid();
        }
        signIn.secondFactorStrategy = "email_code";
        const code = this.store.issueCode(user.email, "second_factor", signIn.id);
        this.printCode(user.email, code.code, "sign-in");
        this.answer(res, this.signInJson(signIn), client);
      }),
    );

    app.route(
      "POST",
      "/v1/client/sign_ins/:id/attempt_second_factor",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const signIn = this.pendingSignIn(client, req.params.id);
        const user = this.store.user(signIn.userId);
        const p = this.params(req);
        if (!user || signIn.status !== "needs_second_factor" || p.get("strategy") !== "email_code") {
          throw errors.strategyInvalid();
        }
        this.checkCode(signIn.id, p.get("code"));
        this.completeSignIn(client, signIn, user);
        this.answer(res, this.signInJson(signIn), client);
      }),
    );

    // --- sign-up ---

    app.route(
      "POST",
      "/v1/client/sign_ups",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const p = this.params(req);
        const email = p.get("email_address")?.trim().toLowerCase() ?? "";
        const password = p.get("password");
        if (!email) throw errors.missingParam("email_address");
        if (!EMAIL_PATTERN.test(email)) throw errors.emailInvalid("email_address");
        if (this.store.userByEmail(email)) throw errors.emailTaken();
        if (!password) throw errors.missingParam("password");
        if (password.length < MIN_PASSWORD_LENGTH) throw errors.passwordTooShort();
        const signUp: SignUp = {
          id: newId("sua"),
          status: "missing_requirements",
          email,
          firstName: p.get("first_name"),
          lastName: p.get("last_name"),
          passwordHash: hashPassword(password),
          emailVerified: false,
          verificationPrepared: false,
          createdSessionId: null,
          createdUserId: null,
          createdAt: Date.now(),
        };
        this.store.data.signUps.push(signUp);
        client.signUpId = signUp.id;
        this.answer(res, this.signUpJson(signUp), client);
      }),
    );

    app.route(
      "GET",
      "/v1/client/sign_ups/:id",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        this.answer(res, this.signUpJson(this.pendingSignUp(client, req.params.id)), client);
      }),
    );

    app.route(
      "POST",
      "/v1/client/sign_ups/:id/prepare_verification",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const signUp = this.pendingSignUp(client, req.params.id);
        if (this.params(req).get("strategy") !== "email_code" || signUp.status === "complete") throw errors.strategyInvalid();
        signUp.verificationPrepared = true;
        const code = this.store.issueCode(signUp.email, "sign_up", signUp.id);
        this.printCode(signUp.email, code.code, "sign-up");
        this.answer(res, this.signUpJson(signUp), client);
      }),
    );

    app.route(
      "POST",
      "/v1/client/sign_ups/:id/attempt_verification",
      this.fapi((req, res) => {
        const client = this.clientFor(req, res);
        const signUp = this.pendingSignUp(client, req.params.id);
        const p = this.params(req);
        if (p.get("strategy") !== "email_code" || signUp.status === "complete") throw errors.strategyInvalid();
        this.checkCode(signUp.id, p.get("code"));
        if (this.store.userByEmail(signUp.email)) throw errors.emailTaken();
        const user = this.store.createUser({
          email: signUp.email,
          password: "",
          firstName: signUp.firstName,
          lastName: signUp.lastName,
        });
        user.passwordHash = signUp.passwordHash ?? hashPassword(randomBytes(16).toString("hex"));
        const session = this.store.startSession(client, user.id);
        signUp.emailVerified = true;
        signUp.status = "complete";
        signUp.createdSessionId = session.id;
        signUp.createdUserId = user.id;
        client.signUpId = null;
        this.app.log(`devservice: signed up ${user.email}`);
        this.answer(res, this.signUpJson(signUp), client);
      }),
    );

    // --- control (tests) ---

    app.route("GET", "/__control/auth/code", (req, res) => {
      const email = (req.url.searchParams.get("email") ?? "").trim().toLowerCase();
      const code = this.store.data.codes.filter((c) => c.email === email).at(-1);
      if (!code) app.sendJson(res, 404, { error: `no pending code for ${email}` });
      else app.sendJson(res, 200, { code: code.code, purpose: code.purpose });
    });

    app.route("POST", "/__control/auth/expire-codes", (req, res) => {
      const email = (req.url.searchParams.get("email") ?? "").trim().toLowerCase();
      for (const c of this.store.data.codes) if (c.email === email) c.expiresAt = Date.now() - 1;
      this.store.save();
      app.sendJson(res, 200, null);
    });

    app.route("POST", "/__control/auth/users", (req, res) => {
      const body = req.json<{ email?: string; password?: string; firstName?: string; lastName?: string; secondFactor?: boolean }>();
      if (!body.email || !body.password) {
        app.sendJson(res, 400, { error: "email and password are required" });
        return;
      }
      if (this.store.userByEmail(body.email)) {
        app.sendJson(res, 409, { error: "that e-mail already has an account" });
        return;
      }
      const user = this.store.createUser({
        email: body.email,
        password: body.password,
        firstName: body.firstName ?? null,
        lastName: body.lastName ?? null,
        secondFactor: body.secondFactor ?? false,
      });
      this.store.save();
      app.sendJson(res, 201, { id: user.id, email: user.email });
    });
  }

  private setPassword(user: User, password: string): void {
    user.passwordHash = hashPassword(password);
    user.updatedAt = Date.now();
    this.app.log(`devservice: password reset for ${user.email}`);
  }
}

export function register(app: DevService): void {
  new AuthModule(app).register();
}
