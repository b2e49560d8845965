import { describe, expect, it } from "vitest";
import { ChatStreamReader, readChatStream, toChatStreamEvent } from "../stream";
import type { ChatStreamEvent } from "../types";

const encoder = new TextEncoder();

function eventsOf(chunks: Uint8Array[]): ChatStreamEvent[] {
  const events: ChatStreamEvent[] = [];
  const reader = new ChatStreamReader((event) => events.push(event));
  for (const chunk of chunks) reader.push(chunk);
  reader.end();
  return events;
}

/** Every way of cutting the bytes in two, plus one byte at a time. */
function splits(text: string): Uint8Array[][] {
  const bytes = encoder.encode(text);
  const ways: Uint8Array[][] = [[bytes], Array.from(bytes, (b) => Uint8Array.of(b))];
  for (let cut = 1; cut < bytes.length; cut++) ways.push([bytes.slice(0, cut), bytes.slice(cut)]);
  return ways;
}

const CASES: Array<[string, string, ChatStreamEvent[]]> = [
  ["only [DONE]", "data: [DONE]\n\n", []],
  [
    "named delta with plain words",
    "event: response.output_text.delta\ndata: plain words\n\n",
    [{ type: "text_delta", delta: "plain words" }],
  ],
  ["two data lines joined", 'event: delta\ndata: {"text":\ndata: "a\\nb"}\n\n', [{ type: "text_delta", delta: "a\nb" }]],
  [
    "named reasoning delta in raw text",
    "event: reasoning_summary_delta\ndata:thinking\r\n\r\n",
    [{ type: "reasoning_delta", delta: "thinking" }],
  ],
  ["raw text under error", "event: error\ndata: it broke\n\n", [{ type: "error", message: "it broke" }]],
  [
    "each event takes its own name, and a name ends with its event",
    "event: delta\ndata: a\n\nevent: delta\r\ndata: b\r\n\r\nevent: error\ndata: x\n\nevent: delta\ndata:\t c\n\nevent: error\n\ndata: y\n\n",
    [
      { type: "text_delta", delta: "a" },
      { type: "text_delta", delta: "b" },
      { type: "error", message: "x" },
      { type: "text_delta", delta: "c" },
    ],
  ],
  ["raw text under another name", "event: note\ndata: hello\n\n", []],
  [
    "comments, ids and retries come to nothing",
    ': keep-alive\nid: 7\nretry: 100\ndata: {"type":"delta","delta":"x"}\n\n',
    [{ type: "text_delta", delta: "x" }],
  ],
  [
    "NDJSON with data merged and multibyte text",
    '{"type":"delta","data":{"text":"Grüße 🌍 日本"}}\n{"type":"finish","title":"Ünïcode"}\n',
    [
      { type: "text_delta", delta: "Grüße 🌍 日本" },
      { type: "finish", title: "Ünïcode" },
    ],
  ],
  [
    "SSE event name message types by the record",
    'event: message\ndata: {"event":"text_delta","value":"v"}\n\n',
    [{ type: "text_delta", delta: "v" }],
  ],
  ["no final newline still flushes", 'data: {"type":"delta","delta":"end"}', [{ type: "text_delta", delta: "end" }]],
  ["no final newline in NDJSON", '{"type":"delta","delta":"z"}', [{ type: "text_delta", delta: "z" }]],
  ["a bad JSON line is skipped", '{"type":"delta",\n{"type":"delta","delta":"ok"}\n', [{ type: "text_delta", delta: "ok" }]],
  ["unknown events are ignored", '{"type":"heartbeat"}\nevent: ping\ndata: {}\n\n{"type":"delta","delta":""}\n', []],
];

describe("readChatStream", () => {
  describe.each(CASES)("%s", (_, text, expected) => {
    it("gives the same events however the bytes are cut", () => {
      for (const chunks of splits(text)) expect(eventsOf(chunks)).toEqual(expected);
    });
  });

  it("reads a body stream to its end", async () => {
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(encoder.encode('event: start\ndata: {"run_id":"r","message_id":"m"}\n\n{"type":"de'));
        controller.enqueue(encoder.encode('lta","delta":"hi"}\n'));
        controller.close();
      },
    });
    const events: ChatStreamEvent[] = [];
    await readChatStream(body, (event) => events.push(event));
    expect(events).toEqual([
      { type: "start", runId: "r", messageId: "m" },
      { type: "text_delta", delta: "hi" },
    ]);
  });

  it("fails when the body breaks, after delivering what arrived", async () => {
    let sent = false;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (!sent) {
          sent = true;
          controller.enqueue(encoder.encode('{"type":"delta","delta":"part"}\n'));
        } else controller.error(new TypeError("network error"));
      },
    });
    const events: ChatStreamEvent[] = [];
    await expect(readChatStream(body, (event) => events.push(event))).rejects.toThrow("network error");
    expect(events).toEqual([{ type: "text_delta", delta: "part" }]);
  });
});

describe("toChatStreamEvent", () => {
  it.each([
    [
      { type: "message_start", id: "run", message: { id: "msg" }, conversationId: "c" },
      undefined,
      { type: "start", runId: "run", messageId: "msg", conversationId: "c" },
    ],
    [{ object: "response.created" }, undefined, { type: "start" }],
    [
      { type: "selected_model", selectedModel: "gpt-5.6-brond", display_name: "Pro" },
      undefined,
      { type: "model", model: "gpt-5.6-brond", label: "Pro" },
    ],
    [{ type: "model" }, undefined, null],
    [{ delta: "d" }, "RESPONSE.OUTPUT_TEXT.DELTA", { type: "text_delta", delta: "d" }],
    [{ kind: "response.reasoning_summary_text.delta", content: "r" }, undefined, { type: "reasoning_delta", delta: "r" }],
    [
      { type: "tool_start", id: "t", name: "n", error: "e" },
      undefined,
      { type: "tool_call", tool: { id: "t", name: "n", status: "running", error: "e" } },
    ],
    [
      { type: "tool_progress", id: "t", name: "n", status: "complete" },
      undefined,
      { type: "tool_update", tool: { id: "t", name: "n", status: "running" } },
    ],
    [
      { type: "tool_end", id: "t", name: "n", error: "e" },
      undefined,
      { type: "tool_result", tool: { id: "t", name: "n", status: "error", error: "e" } },
    ],
    [
      { type: "tool_result", id: "t", name: "n", status: "running" },
      undefined,
      { type: "tool_result", tool: { id: "t", name: "n", status: "complete" } },
    ],
    [
      { type: "done", conversation_title: "T", message: null, response: { id: "m", content: "x" } },
      undefined,
      {
        type: "finish",
        title: "T",
        message: expect.objectContaining({ id: "m", content: "x", conversationId: "" }),
      },
    ],
    [{ type: "response.completed", message: { content: "no id" } }, undefined, { type: "finish" }],
    [{ type: "response.failed", error: { message: "m", code: "c" } }, undefined, { type: "error", message: "m", code: "c" }],
    [{ type: "error", error: "plain" }, undefined, { type: "error", message: "plain" }],
    [{ type: "error" }, undefined, { type: "error", message: "The response failed." }],
    ["not an object", undefined, null],
  ])("%j under %s", (record, name, expected) => {
    expect(toChatStreamEvent(record, name)).toEqual(expected);
  });
});
