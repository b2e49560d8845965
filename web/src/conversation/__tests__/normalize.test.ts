import { describe, expect, it } from "vitest";
import { contentText, jsonLooking, modelLabel, timestamp, toChatMessage, toConversation, toProject, toToolActivity } from "../normalize";

const FIXED_NOW = () => new Date("2030-01-01T00:00:00.000Z");

describe("reading rules", () => {
  it.each([
    [1_700_000_000, "2023-11-14T22:13:20.000Z"],
    [1_700_000_000_000, "2023-11-14T22:13:20.000Z"],
    ["2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"],
    ["not a date", "2030-01-01T00:00:00.000Z"],
    [Number.MAX_VALUE, "2030-01-01T00:00:00.000Z"],
    [null, "2030-01-01T00:00:00.000Z"],
  ])("timestamp of %j is %s", (value, expected) => {
    expect(timestamp(value, FIXED_NOW)).toBe(expected);
  });

  it("parses only texts that look like JSON", () => {
    expect(jsonLooking(' {"a":1} ')).toEqual({ a: 1 });
    expect(jsonLooking("[1,2")).toBe("[1,2");
    expect(jsonLooking("plain")).toBe("plain");
    expect(jsonLooking(5)).toBe(5);
  });

  it("concatenates content parts", () => {
    expect(contentText(["a", { text: "b" }, { output_text: "c" }, { other: 1 }, 7, null])).toBe("abc");
    expect(contentText({ text: "x" })).toBe("");
  });

  it.each([
    ["VEXA", "Default"],
    ["openai/GPT-5.6-Brond-2026", "Pro"],
    ["something-else", "something-else"],
    [undefined, undefined],
  ])("labels model %s as %s", (value, label) => {
    expect(modelLabel(value)).toBe(label);
  });
});

describe("conversations and projects", () => {
  it.each([
    [
      "snake_case",
      {
        conversation_id: "c1",
        project_id: "p1",
        name: "Trip",
        created_at: 1_700_000_000,
        updated_at: 1_700_000_100_000,
        last_message_preview: "hi",
        message_count: 3,
      },
    ],
    [
      "camelCase",
      {
        conversationId: "c1",
        projectId: "p1",
        title: "Trip",
        createdAt: 1_700_000_000,
        updatedAt: 1_700_000_100,
        lastMessagePreview: "hi",
        messageCount: 3,
      },
    ],
  ])("reads a %s record", (_, record) => {
    expect(toConversation(record)).toEqual({
      id: "c1",
      projectId: "p1",
      title: "Trip",
      createdAt: "2023-11-14T22:13:20.000Z",
      updatedAt: "2023-11-14T22:15:00.000Z",
      lastMessagePreview: "hi",
      messageCount: 3,
    });
  });

  it("defaults the title and the update time and drops records without id", () => {
    const conversation = toConversation({ id: "c2", title: "", created_at: "2024-01-01T00:00:00Z" });
    expect(conversation).toMatchObject({ title: "New conversation", updatedAt: "2024-01-01T00:00:00Z" });
    expect(toConversation({ title: "x" })).toBeNull();
    expect(toConversation("c3")).toBeNull();
    expect(toProject({ project_id: "p", title: "" })).toMatchObject({ id: "p", name: "Untitled project" });
  });
});

describe("tool activities", () => {
  it("lays the nested call over the record (the outer id still comes first)", () => {
    const tool = toToolActivity({
      id: "outer",
      kind: "browser",
      stage: "navigating",
      result: '{"ok":true}',
      tool_call: { tool_call_id: "inner", tool_name: "browser_open", arguments: '{"url":"https://a"}', status: "failed" },
    });
    expect(tool).toEqual({
      id: "outer",
      name: "browser_open",
      status: "error",
      stage: "navigating",
      input: { url: "https://a" },
      output: { ok: true },
    });
  });

  it.each([
    [{ status: "running" }, "running"],
    [{ status: "weird" }, "complete"],
    [{}, "complete"],
    [{ status: "running", error: "boom" }, "error"],
  ])("status of %j is %s", (record, status) => {
    expect(toToolActivity(record, "f").status).toBe(status);
  });

  it("uses the fallback id and name for a non-object", () => {
    expect(toToolActivity(42, "fallback")).toEqual({ id: "fallback", name: "tool", status: "complete" });
  });
});

describe("messages", () => {
  const snake = {
    message_id: "m1",
    role: "bot",
    content: [{ type: "output_text", text: "Hello" }, " there"],
    parts: [
      { type: "file", path: "/h/a.txt", mime_type: "text/plain", size: 4 },
      { type: "image", path: "/h/i.png" },
    ],
    extra: {
      attachments: [{ path: "/h/a.txt", name: "dup" }, { path: "/h/b/c.md" }],
      selected_tier: "gpt-5.6-vexa",
      reasoning: "high",
      requested_model: "brond",
    },
    reasoning_summary: "thought",
    tool_calls: [{ name: "x" }, { id: "given", name: "y" }],
    status: "failed",
    created_at: 1_700_000_000_000,
    error_message: "bad",
    run_id: "r1",
  };
  const camel = {
    messageId: "m1",
    conversationId: "other",
    role: "user",
    text: "Hi",
    toolCalls: [],
    selectedModel: "brond",
    requestedModel: "nope",
    reasoningEffort: "xhigh",
    timestamp: 1_700_000_000,
    errorMessage: "bad",
    runId: "r1",
  };

  it("reads a snake_case record with the conversation fallback", () => {
    expect(toChatMessage(snake, "conv")).toEqual({
      id: "m1",
      conversationId: "conv",
      role: "assistant",
      content: "Hello there",
      attachments: [
        { name: "a.txt", path: "/h/a.txt", mimeType: "text/plain", size: 4 },
        { name: "c.md", path: "/h/b/c.md" },
      ],
      reasoning: "thought",
      tools: [
        { id: "m1-tool-0", name: "x", status: "complete" },
        { id: "given", name: "y", status: "complete" },
      ],
      status: "error",
      model: "Default",
      requestedModel: "brond",
      reasoningEffort: "high",
      createdAt: "2023-11-14T22:13:20.000Z",
      error: "bad",
      runId: "r1",
    });
  });

  it("reads a camelCase record", () => {
    expect(toChatMessage(camel, "conv")).toEqual({
      id: "m1",
      conversationId: "other",
      role: "user",
      content: "Hi",
      attachments: [],
      tools: [],
      status: "complete",
      model: "Pro",
      reasoningEffort: "xhigh",
      createdAt: "2023-11-14T22:13:20.000Z",
      error: "bad",
      runId: "r1",
    });
  });

  it("drops a record without id", () => {
    expect(toChatMessage({ content: "x" }, "c")).toBeNull();
  });
});
