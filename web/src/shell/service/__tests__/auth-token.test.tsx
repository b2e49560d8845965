import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";

const getToken = vi.fn(async () => "tok");
vi.mock("@clerk/react", () => ({ useAuth: () => ({ getToken }) }));

import { AuthTokenBridge, getAuthHeaders, setSessionTokenGetter } from "../auth-token";

afterEach(() => setSessionTokenGetter(null));

describe("the token bridge", () => {
  it("gives no header before the bridge mounts", async () => {
    expect(await getAuthHeaders()).toEqual({});
  });

  it("gives exactly one bearer header with a session, a fresh token each call, and none after unmount", async () => {
    const view = render(<AuthTokenBridge />);
    expect(await getAuthHeaders()).toEqual({ Authorization: "Bearer tok" });
    getToken.mockResolvedValueOnce("tok2");
    expect(await getAuthHeaders()).toEqual({ Authorization: "Bearer tok2" });
    getToken.mockResolvedValueOnce(null as unknown as string);
    expect(await getAuthHeaders()).toEqual({});
    view.unmount();
    expect(await getAuthHeaders()).toEqual({});
  });
});
