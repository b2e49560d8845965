// The hub's calls to the assistant service: integration connections and memories.
import { replyFailure } from "@/shell/service/reply";
import { serviceClient, serviceHeaders, serviceUrl } from "@/shell/service/client";
import type { IntegrationConnection, MemoryEntry } from "./types";

async function call<T>(method: string, path: string, body?: unknown): Promise<T | undefined> {
  const response = await serviceClient().fetch(serviceUrl(path), {
    method,
    headers: await serviceHeaders(),
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw await replyFailure(response);
  if (response.status === 204) return undefined;
  return (await response.json()) as T;
}

// Ids come from the service and are encoded so that none can reach another path.
const id = encodeURIComponent;

export const HubServiceClient = {
  listConnections: async () => (await call<IntegrationConnection[]>("GET", "/api/composio/connections")) ?? [],
  connect: async (toolkit: string) => {
    const reply = await call<{ redirect_url?: unknown }>("POST", "/api/composio/connect", { toolkit });
    return reply ?? {};
  },
  disconnect: async (connectionId: string) => {
    await call("DELETE", `/api/composio/connections/${id(connectionId)}`);
  },
  listMemories: async () => (await call<MemoryEntry[]>("GET", "/api/mem0/memories")) ?? [],
  createMemory: async (content: string) => call<MemoryEntry>("POST", "/api/mem0/memories", { content }),
  updateMemory: async (memoryId: string, content: string) => call<MemoryEntry>("PATCH", `/api/mem0/memories/${id(memoryId)}`, { content }),
  deleteMemory: async (memoryId: string) => {
    await call("DELETE", `/api/mem0/memories/${id(memoryId)}`);
  },
};
