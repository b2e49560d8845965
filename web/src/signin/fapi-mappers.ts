// The SDK's resources turned back into the service's frontend-API JSON form, which the native
// half understands: snake_case keys, an "object" kind, times as whole milliseconds.

// The SDK's resources are read structurally, field by field, each field as an unknown value;
// only the fields named here are used.
type Resource = { readonly [field: string]: unknown };
type Json = Record<string, unknown>;

/** A resource's fields; anything that is not an object has none. */
function fields(value: unknown): Resource {
  return typeof value === "object" && value !== null ? (value as Resource) : {};
}

/** The resources of a list field; a missing list is empty. */
function items(value: unknown): Resource[] {
  return Array.isArray(value) ? value.map(fields) : [];
}

export type ClientJSON = Json & {
  id: string;
  last_active_session_id: string | null;
  sessions: Array<Json & { id: string }>;
};

export interface ClerkAuthEventPayload {
  client: ClientJSON;
  session: Json | null;
  user: Json | null;
  organization: Json | null;
}

/** Whole milliseconds of a date (or a number or text a date can be made from); null when absent. */
export function time(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  const ms = value instanceof Date ? value.getTime() : new Date(value as string | number).getTime();
  return Number.isNaN(ms) ? null : Math.trunc(ms);
}

const timeOr0 = (value: unknown) => time(value) ?? 0;
const orEmpty = (value: unknown) => (value === null || value === undefined ? "" : value);
const orFalse = (value: unknown) => (value === null || value === undefined ? false : value);

/** "supportedFirstFactors" → "supported_first_factors"; a leading capital is only lowered. */
export function snakeCase(key: string): string {
  return key.replace(/^[A-Z]/, (c) => c.toLowerCase()).replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
}

function snakeKeys(value: Resource): Json {
  const out: Json = {};
  for (const [k, v] of Object.entries(value)) out[snakeCase(k)] = v;
  return out;
}

function linkedTo(links: unknown) {
  return items(links).map((l) => ({ object: "", id: l.id, type: l.type }));
}

function publicUserData(data: unknown): Json {
  const d = fields(data);
  const out: Json = {
    first_name: orEmpty(d.firstName),
    last_name: orEmpty(d.lastName),
    image_url: orEmpty(d.imageUrl),
    has_image: orFalse(d.hasImage),
    identifier: orEmpty(d.identifier),
  };
  if (d.userId) out.user_id = d.userId;
  return out;
}

function emailAddress(e: Resource): Json {
  return {
    object: "email_address",
    id: e.id,
    email_address: e.emailAddress,
    linked_to: linkedTo(e.linkedTo),
    matches_sso_connection: e.matchesSsoConnection,
    verification: null,
  };
}

function phoneNumber(p: Resource): Json {
  return {
    object: "phone_number",
    id: p.id,
    phone_number: p.phoneNumber,
    reserved_for_second_factor: p.reservedForSecondFactor,
    default_second_factor: p.defaultSecondFactor,
    linked_to: linkedTo(p.linkedTo),
    verification: null,
  };
}

function web3Wallet(w: Resource): Json {
  return { object: "web3_wallet", id: w.id, web3_wallet: w.web3Wallet, verification: null };
}

function passkey(p: Resource): Json {
  return {
    object: "passkey",
    id: p.id,
    name: p.name,
    verification: null,
    last_used_at: time(p.lastUsedAt),
    updated_at: timeOr0(p.updatedAt),
    created_at: timeOr0(p.createdAt),
  };
}

function externalAccount(a: Resource): Json {
  return {
    object: "external_account",
    id: a.id,
    provider: a.provider,
    identification_id: a.identificationId,
    provider_user_id: a.providerUserId,
    approved_scopes: a.approvedScopes,
    email_address: a.emailAddress,
    first_name: a.firstName,
    last_name: a.lastName,
    image_url: a.imageUrl,
    username: orEmpty(a.username),
    phone_number: orEmpty(a.phoneNumber),
    public_metadata: a.publicMetadata,
    label: orEmpty(a.label),
  };
}

function enterpriseConnection(value: unknown): Json | null {
  if (!value) return null;
  const c = fields(value);
  return {
    object: "enterprise_account_connection",
    id: orEmpty(c.id),
    active: c.active,
    allow_idp_initiated: c.allowIdpInitiated,
    allow_subdomains: c.allowSubdomains,
    disable_additional_identifications: c.disableAdditionalIdentifications,
    domain: c.domain,
    logo_public_url: c.logoPublicUrl,
    name: c.name,
    protocol: c.protocol,
    provider: c.provider,
    sync_user_attributes: c.syncUserAttributes,
    created_at: 0,
    updated_at: 0,
    enterprise_connection_id: c.enterpriseConnectionId,
  };
}

function enterpriseAccount(a: Resource): Json {
  return {
    object: "enterprise_account",
    id: orEmpty(a.id),
    protocol: a.protocol,
    provider: a.provider,
    active: orFalse(a.active),
    email_address: orEmpty(a.emailAddress),
    first_name: orEmpty(a.firstName),
    last_name: orEmpty(a.lastName),
    provider_user_id: orEmpty(a.providerUserId),
    enterprise_connection_id: a.enterpriseConnectionId,
    public_metadata: a.publicMetadata ?? {},
    verification: null,
    enterprise_connection: enterpriseConnection(a.enterpriseConnection),
    last_authenticated_at: time(a.lastAuthenticatedAt),
  };
}

export function organization(value: unknown): Json | null {
  if (!value) return null;
  const o = fields(value);
  return {
    object: "organization",
    id: o.id,
    image_url: o.imageUrl,
    has_image: o.hasImage,
    name: o.name,
    slug: orEmpty(o.slug),
    public_metadata: o.publicMetadata,
    created_at: timeOr0(o.createdAt),
    updated_at: timeOr0(o.updatedAt),
    members_count: o.membersCount,
    pending_invitations_count: o.pendingInvitationsCount,
    admin_delete_enabled: o.adminDeleteEnabled,
    max_allowed_memberships: o.maxAllowedMemberships,
  };
}

function organizationMembership(m: Resource): Json {
  return {
    object: "organization_membership",
    id: m.id,
    organization: organization(m.organization),
    permissions: m.permissions,
    public_metadata: m.publicMetadata,
    public_user_data: publicUserData(m.publicUserData),
    role: m.role,
    role_name: m.roleName,
    created_at: timeOr0(m.createdAt),
    updated_at: timeOr0(m.updatedAt),
  };
}

export function user(value: unknown): Json | null {
  if (!value) return null;
  const u = fields(value);
  const each = (list: unknown, map: (r: Resource) => Json) => items(list).map(map);
  return {
    object: "user",
    id: u.id,
    external_id: u.externalId,
    primary_email_address_id: u.primaryEmailAddressId,
    primary_phone_number_id: u.primaryPhoneNumberId,
    primary_web3_wallet_id: u.primaryWeb3WalletId,
    image_url: u.imageUrl,
    has_image: u.hasImage,
    username: u.username,
    email_addresses: each(u.emailAddresses, emailAddress),
    phone_numbers: each(u.phoneNumbers, phoneNumber),
    web3_wallets: each(u.web3Wallets, web3Wallet),
    external_accounts: each(u.externalAccounts, externalAccount),
    enterprise_accounts: each(u.enterpriseAccounts, enterpriseAccount),
    passkeys: each(u.passkeys, passkey),
    organization_memberships: each(u.organizationMemberships, organizationMembership),
    password_enabled: u.passwordEnabled,
    profile_image_id: u.imageUrl,
    first_name: u.firstName,
    last_name: u.lastName,
    totp_enabled: u.totpEnabled,
    backup_code_enabled: u.backupCodeEnabled,
    two_factor_enabled: u.twoFactorEnabled,
    public_metadata: u.publicMetadata,
    unsafe_metadata: u.unsafeMetadata,
    last_sign_in_at: time(u.lastSignInAt),
    create_organization_enabled: u.createOrganizationEnabled,
    create_organizations_limit: u.createOrganizationsLimit,
    delete_self_enabled: u.deleteSelfEnabled,
    legal_accepted_at: time(u.legalAcceptedAt),
    updated_at: timeOr0(u.updatedAt),
    created_at: timeOr0(u.createdAt),
  };
}

function token(value: unknown): Json | null {
  if (!value) return null;
  const t = fields(value);
  const getRawString = t.getRawString;
  const raw: unknown =
    typeof getRawString === "function" ? (getRawString as () => unknown).call(value) : (fields(fields(t.jwt).claims).__raw ?? t.jwt);
  return { object: "token", id: t.id, jwt: raw };
}

export function session(value: unknown): (Json & { id: string }) | null {
  if (!value) return null;
  const s = fields(value);
  return {
    object: "session",
    id: s.id as string,
    status: s.status,
    factor_verification_age: s.factorVerificationAge,
    expire_at: time(s.expireAt),
    abandon_at: time(s.abandonAt),
    last_active_at: time(s.lastActiveAt),
    last_active_token: token(s.lastActiveToken),
    last_active_organization_id: s.lastActiveOrganizationId,
    actor: s.actor,
    tasks: s.tasks,
    user: user(s.user),
    public_user_data: publicUserData(s.publicUserData),
    created_at: time(s.createdAt),
    updated_at: time(s.updatedAt),
  };
}

export function signIn(value: unknown): Json | null {
  if (!value) return null;
  const s = fields(value);
  const factors = (list: unknown) => items(list).map(snakeKeys);
  return {
    object: "sign_in",
    id: s.id,
    status: s.status,
    supported_identifiers: [],
    identifier: s.identifier,
    user_data: {
      first_name: fields(s.userData).firstName,
      last_name: fields(s.userData).lastName,
      image_url: orEmpty(fields(s.userData).imageUrl),
      has_image: orFalse(fields(s.userData).hasImage),
    },
    supported_first_factors: factors(s.supportedFirstFactors),
    supported_second_factors: factors(s.supportedSecondFactors),
    first_factor_verification: null,
    second_factor_verification: null,
    created_session_id: s.createdSessionId,
  };
}

export function signUp(value: unknown): Json | null {
  if (!value) return null;
  const s = fields(value);
  return {
    object: "sign_up",
    id: s.id,
    status: s.status,
    required_fields: s.requiredFields,
    optional_fields: s.optionalFields,
    missing_fields: s.missingFields,
    unverified_fields: s.unverifiedFields,
    username: s.username,
    first_name: s.firstName,
    last_name: s.lastName,
    email_address: s.emailAddress,
    phone_number: s.phoneNumber,
    web3_wallet: s.web3wallet ?? s.web3Wallet,
    external_account_strategy: null,
    external_account: null,
    has_password: s.hasPassword,
    unsafe_metadata: s.unsafeMetadata,
    created_session_id: s.createdSessionId,
    created_user_id: s.createdUserId,
    abandon_at: s.abandonAt,
    legal_accepted_at: s.legalAcceptedAt,
    verifications: null,
    locale: s.locale,
  };
}

export function client(value: unknown): ClientJSON {
  const c = fields(value);
  return {
    object: "client",
    // The SDK's ids are texts.
    id: c.id as string,
    sessions: items(c.sessions).map((s) => session(s)!),
    sign_up: signUp(fields(c.signUp).id ? c.signUp : null),
    sign_in: signIn(fields(c.signIn).id ? c.signIn : null),
    captcha_bypass: c.captchaBypass,
    last_active_session_id: (c.lastActiveSessionId as string | null | undefined) ?? null,
    last_authentication_strategy: c.lastAuthenticationStrategy,
    cookie_expires_at: time(c.cookieExpiresAt),
    created_at: timeOr0(c.createdAt),
    updated_at: timeOr0(c.updatedAt),
  };
}

/** The event payload for the SDK's state; a record the SDK does not hold is null. */
export function authEventPayload(state: {
  client: unknown;
  session?: unknown;
  user?: unknown;
  organization?: unknown;
}): ClerkAuthEventPayload {
  return {
    client: client(state.client),
    session: session(state.session),
    user: user(state.user),
    organization: organization(state.organization),
  };
}

export const FapiMappers = { client, session, user, organization, signIn, signUp, authEventPayload, snakeCase, time };
