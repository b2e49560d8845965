// Stores a voice session's transcript in its conversation, message by message. Messages grow
// while spoken, so each upload carries a growing revision; the newest waits until it has been
// quiet for the settle delay. When the sync stops, whatever is pending is flushed.
import { serviceUrl, type ServiceClient } from "@/shell/service/client";
import { windowEvent } from "@/shell/window-events";
import type { VoiceMessage } from "./types";

export interface VoiceMessagePayload {
  external_id: string;
  role: "user" | "assistant";
  content: string;
  created_at?: string;
  extra: { voice_revision: number };
}

export interface TranscriptSyncOptions {
  conversationId: string;
  client: ServiceClient;
  settleDelayMs?: number;
  dispatch?: (event: Event) => void;
}

export const SETTLE_DELAY_MS = 1_200;
const FLUSH_ATTEMPTS = 3;
const FLUSH_ATTEMPT_LIMIT_MS = 6_000;
const FLUSH_PAUSES_MS = [750, 1_500];
const RETRIED = new Set([401, 403, 404, 429]);

export function backoffMs(attempt: number): number {
  return Math.min(750 * 2 ** Math.min(attempt, 4), 8_000);
}

/** The payload of a room message without its revision; null for an empty text. */
export function toPayload(message: VoiceMessage): Omit<VoiceMessagePayload, "extra"> | null {
  const content = (message.message ?? "").trim();
  if (!content) return null;
  const role =
    message.kind === "user_transcript"
      ? "user"
      : message.kind === "agent_transcript"
        ? "assistant"
        : message.from?.isLocal
          ? "user"
          : "assistant";
  const payload: Omit<VoiceMessagePayload, "extra"> = { external_id: `livekit:${message.id}`, role, content };
  if (Number.isFinite(message.timestamp) && message.timestamp > 0) {
    const date = new Date(message.timestamp);
    if (!Number.isNaN(date.getTime())) payload.created_at = date.toISOString();
  }
  return payload;
}

interface Pending {
  payload: VoiceMessagePayload;
  timer: ReturnType<typeof setTimeout> | null;
  request: AbortController | null;
  attempts: number;
}

class AttemptFailure extends Error {}

export class VoiceTranscriptSync {
  private active = true;
  private readonly uploaded = new Map<string, string>();
  private readonly revisions = new Map<string, number>();
  private readonly pending = new Map<string, Pending>();
  private readonly settleDelayMs: number;
  private readonly url: string;
  private readonly fetch: typeof fetch;
  private readonly dispatch: (event: Event) => void;

  constructor(private readonly options: TranscriptSyncOptions) {
    this.settleDelayMs = options.settleDelayMs ?? SETTLE_DELAY_MS;
    this.url = serviceUrl(`/api/chat/conversations/${encodeURIComponent(options.conversationId)}/voice-messages`, options.client);
    this.fetch = options.client.fetch;
    this.dispatch = options.dispatch ?? ((event) => window.dispatchEvent(event));
  }

  /** Takes the session's whole message list after each change. */
  update(messages: readonly VoiceMessage[]): void {
    if (!this.active) return;
    messages.forEach((message, index) => {
      const base = toPayload(message);
      if (!base) return;
      if (this.uploaded.get(base.external_id) === base.content) return;
      const waiting = this.pending.get(base.external_id);
      if (waiting && waiting.payload.content === base.content && waiting.payload.role === base.role) return;
      if (waiting) this.cancel(waiting);
      this.pending.delete(base.external_id);
      const revision = (this.revisions.get(base.external_id) ?? 0) + 1;
      this.revisions.set(base.external_id, revision);
      const entry: Pending = { payload: { ...base, extra: { voice_revision: revision } }, timer: null, request: null, attempts: 0 };
      this.pending.set(base.external_id, entry);
      this.schedule(entry, index === messages.length - 1 ? this.settleDelayMs : 0);
    });
  }

  /** Stops syncing and flushes what is pending; resolves when every flush has settled. */
  stop(): Promise<void> {
    if (!this.active) return Promise.resolve();
    this.active = false;
    const entries = [...this.pending.values()];
    this.pending.clear();
    for (const entry of entries) this.cancel(entry);
    if (entries.length === 0) return Promise.resolve();
    const conversationId = this.options.conversationId;
    this.dispatch(windowEvent("ulmio:voice-sync", { conversationId, syncing: true }));
    return Promise.allSettled(entries.map((entry) => this.flush(entry.payload))).then(() => {
      this.dispatch(windowEvent("ulmio:voice-sync", { conversationId, syncing: false }));
    });
  }

  private cancel(entry: Pending) {
    if (entry.timer !== null) clearTimeout(entry.timer);
    entry.timer = null;
    entry.request?.abort();
    entry.request = null;
  }

  private schedule(entry: Pending, delayMs: number) {
    entry.timer = setTimeout(() => void this.attempt(entry), Math.max(0, delayMs));
  }

  private current(entry: Pending): boolean {
    return this.active && this.pending.get(entry.payload.external_id) === entry;
  }

  private async post(payload: VoiceMessagePayload, signal: AbortSignal): Promise<Response> {
    const auth = await this.options.client.authHeaders();
    if (!("Authorization" in auth)) throw new AttemptFailure("Authentication is not ready");
    return this.fetch(this.url, {
      method: "POST",
      headers: { "Content-Type": "application/json", ...auth },
      body: JSON.stringify(payload),
      signal,
    });
  }

  private announce(payload: VoiceMessagePayload, message: unknown) {
    this.dispatch(
      windowEvent("ulmio:conversation-updated", {
        conversationId: this.options.conversationId,
        source: "voice",
        message,
        externalId: payload.external_id,
        role: payload.role,
      }),
    );
  }

  private async attempt(entry: Pending) {
    entry.timer = null;
    if (!this.current(entry)) return;
    const request = new AbortController();
    entry.request = request;
    try {
      const response = await this.post(entry.payload, request.signal);
      if (response.ok || response.status === 409) {
        const body = response.ok ? await readJson(response) : null;
        if (!this.current(entry)) return;
        this.uploaded.set(entry.payload.external_id, entry.payload.content);
        this.pending.delete(entry.payload.external_id);
        this.announce(entry.payload, body);
        return;
      }
      if (RETRIED.has(response.status) || response.status >= 500) {
        throw new AttemptFailure(`Voice message persistence failed: ${response.status}`);
      }
      if (this.current(entry)) this.pending.delete(entry.payload.external_id);
    } catch {
      if (request.signal.aborted || !this.current(entry)) return;
      entry.request = null;
      const delay = backoffMs(entry.attempts);
      entry.attempts += 1;
      this.schedule(entry, delay);
    }
  }

  private async flush(payload: VoiceMessagePayload): Promise<void> {
    for (let attempt = 0; attempt < FLUSH_ATTEMPTS; attempt++) {
      const request = new AbortController();
      const timer = setTimeout(() => request.abort(), FLUSH_ATTEMPT_LIMIT_MS);
      try {
        const response = await this.post(payload, request.signal);
        if (response.ok) {
          this.announce(payload, await readJson(response));
          return;
        }
        if (response.status < 500 && response.status !== 429) return;
      } catch {
        // retried below
      } finally {
        clearTimeout(timer);
      }
      const pause = FLUSH_PAUSES_MS[attempt];
      if (pause === undefined) return;
      await new Promise((resolve) => setTimeout(resolve, pause));
    }
  }
}

async function readJson(response: Response): Promise<unknown> {
  try {
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}
