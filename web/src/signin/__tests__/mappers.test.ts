import { describe, expect, it } from "vitest";
import { FapiMappers } from "../fapi-mappers";
import expected from "./fixtures/auth-event.json";
import { sdkClient, sdkSession, sdkUser } from "./fixtures/sdk-state";

// The fixture writes the session and user once; "@session" and "@user" stand for them.
function resolve(fixture: typeof expected) {
  const user = fixture.user;
  const session = { ...fixture.session, user };
  return { ...fixture, session, client: { ...fixture.client, sessions: [session] } };
}

describe("FapiMappers", () => {
  it("turns a signed-in SDK state into the frontend-API event payload", () => {
    const payload = FapiMappers.authEventPayload({ client: sdkClient, session: sdkSession, user: sdkUser, organization: null });
    expect(JSON.parse(JSON.stringify(payload))).toEqual(resolve(expected));
  });

  it("gives null session, user and organization when signed out", () => {
    const payload = FapiMappers.authEventPayload({
      client: { ...sdkClient, sessions: [], lastActiveSessionId: null, signIn: { id: undefined } },
    });
    expect(payload.session).toBeNull();
    expect(payload.user).toBeNull();
    expect(payload.organization).toBeNull();
    expect(payload.client.sessions).toEqual([]);
    expect(payload.client.sign_in).toBeNull();
  });

  it("maps an organization, filling an absent slug", () => {
    const org = {
      id: "org_1",
      imageUrl: "",
      hasImage: false,
      name: "Acme",
      slug: null,
      publicMetadata: {},
      createdAt: new Date(0),
      updatedAt: new Date(1000),
      membersCount: 3,
      pendingInvitationsCount: 0,
      adminDeleteEnabled: true,
      maxAllowedMemberships: 5,
    };
    expect(FapiMappers.organization(org)).toMatchObject({
      object: "organization",
      slug: "",
      created_at: 0,
      updated_at: 1000,
      members_count: 3,
    });
  });

  it.each([
    ["supportedFirstFactors", "supported_first_factors"],
    ["EmailAddressId", "email_address_id"],
    ["strategy", "strategy"],
  ])("snake-cases %s as %s", (key, snake) => {
    expect(FapiMappers.snakeCase(key)).toBe(snake);
  });
});
