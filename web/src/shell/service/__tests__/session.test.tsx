import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";

const getToken = vi.fn(async () => "tok");
let auth = { isLoaded: true, isSignedIn: true, userId: "user_1" as string | null };
vi.mock("@clerk/react", () => ({ useAuth: () => ({ getToken, ...auth }) }));

import { SessionBridge, getAuthHeaders, setSessionTokenGetter, setSignedInState, useSignedInState } from "../session";

afterEach(() => {
  setSessionTokenGetter(null);
  setSignedInState({ known: false, userId: null });
});

describe("the token bridge", () => {
  it("gives no header before the bridge mounts", async () => {
    expect(await getAuthHeaders()).toEqual({});
  });

  it("gives exactly one bearer header with a session, a fresh token each call, and none after unmount", async () => {
    const view = render(<SessionBridge />);
    expect(await getAuthHeaders()).toEqual({ Authorization: "Bearer tok" });
    getToken.mockResolvedValueOnce("tok2");
    expect(await getAuthHeaders()).toEqual({ Authorization: "Bearer tok2" });
    getToken.mockResolvedValueOnce(null as unknown as string);
    expect(await getAuthHeaders()).toEqual({});
    view.unmount();
    expect(await getAuthHeaders()).toEqual({});
  });

  it.each([
    [
      { isLoaded: false, isSignedIn: false, userId: null },
      { known: false, userId: null },
    ],
    [
      { isLoaded: true, isSignedIn: false, userId: "user_stale" },
      { known: true, userId: null },
    ],
    [
      { isLoaded: true, isSignedIn: true, userId: "user_1" },
      { known: true, userId: "user_1" },
    ],
  ])("publishes the signed-in state %j", (sdk, state) => {
    auth = sdk;
    render(<SessionBridge />);
    expect(useSignedInState.getState()).toEqual(state);
  });
});
