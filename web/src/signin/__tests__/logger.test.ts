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
