import { describe, expect, it } from "vitest";
import { maskTokens, toError } from "../logger";

describe("the logger", () => {
  it("masks every token-like value, however deep, and keeps the rest", () => {
    const masked = maskTokens({
      authorization: "Bearer abc",
      session: { last_active_token: { object: "token", jwt: "a.b.c" }, id: "s1" },
      list: [{ token: "t" }],
      jwt: null,
    });
    expect(masked).toEqual({
      authorization: "***",
      session: { last_active_token: { object: "token", jwt: "***" }, id: "s1" },
      list: [{ token: "***" }],
      jwt: null,
    });
  });

  it.each([
    [{ jwt: ["eyJa.b.c", "opaque"] }, { jwt: ["***", "***"] }],
    ["__session=eyJhbGci.eyJzdWIi.c2ln; __client_uat=17", "__session=***; __client_uat=17"],
    ["authorization: bearer eyJhbGci.eyJzdWIi.c2ln", "authorization: bearer ***"],
    ["BEARER opaque-credential, next", "BEARER ***, next"],
    [["sent eyJhbGci.eyJzdWIi.c2ln."], ["sent ***."]],
    ["bearers of news", "bearers of news"],
    ["eyJ.a and xeyJa.b.c", "eyJ.a and xeyJa.b.c"],
  ])("masks the token in %o wherever it stands", (value, masked) => {
    expect(maskTokens(value)).toEqual(masked);
  });

  it.each([
    [new TypeError("kept"), "kept"],
    ["a text", "a text"],
    [{ code: 7 }, '{"code":7}'],
    [undefined, "undefined"],
  ])("turns %o into an error with %s", (value, message) => {
    const error = toError(value);
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe(message);
    if (value instanceof Error) expect(error).toBe(value);
  });
});
