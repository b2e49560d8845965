// The shared queries and mutations of the hub, in the web UI's one data cache.
import { useEffect, useRef, useState } from "react";
import { useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { HubServiceClient } from "./client";
import { openUrl } from "@/shell/api/opener";
import { useSignedInUserId } from "@/shell/service/session";

export const connectionsKey = (userId: string | null) => ["composio", "connections", userId] as const;
export const memoriesKey = (userId: string | null) => ["mem0", "memories", userId] as const;

const POLL_EVERY_MS = 3_000;
const POLL_FOR_MS = 60_000;

export function useIntegrationConnections() {
  const userId = useSignedInUserId();
  const query = useQuery({
    queryKey: connectionsKey(userId),
    queryFn: () => HubServiceClient.listConnections(),
    enabled: userId !== null,
    staleTime: 10_000,
  });
  return { ...query, userId };
}

/**
 * Refreshes the connections every 3 s for a minute after each connect; stops when unmounted.
 * `polling` tells whether the refreshing is under way.
 */
function useConnectionPolling(client: QueryClient) {
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  const [polling, setPolling] = useState(false);
  const stop = () => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);
  const start = (owner: string | null) => {
    stop();
    setPolling(true);
    const started = Date.now();
    timer.current = setInterval(() => {
      if (Date.now() - started > POLL_FOR_MS) {
        stop();
        setPolling(false);
        return;
      }
      void client.invalidateQueries({ queryKey: connectionsKey(owner) });
    }, POLL_EVERY_MS);
  };
  return { start, polling };
}

export function useConnectIntegration() {
  const userId = useSignedInUserId();
  const client = useQueryClient();
  const { start: startPolling, polling } = useConnectionPolling(client);
  const mutation = useMutation({
    mutationFn: async (toolkit: string) => {
      if (userId === null) throw new Error("Not signed in");
      const reply = await HubServiceClient.connect(toolkit);
      const url = typeof reply.redirect_url === "string" ? reply.redirect_url : "";
      // Only an https page is handed to the default browser; the app never loads it itself.
      let parsed: URL | null = null;
      try {
        parsed = new URL(url);
      } catch {
        parsed = null;
      }
      if (parsed?.protocol !== "https:") throw new Error("The service did not answer an https authorisation page");
      await openUrl(parsed.href);
      return reply;
    },
    onSuccess: () => startPolling(userId),
  });
  return { ...mutation, polling };
}

export function useDisconnectIntegration() {
  const userId = useSignedInUserId();
  const client = useQueryClient();
  return useMutation({
    mutationFn: (connectionId: string) => HubServiceClient.disconnect(connectionId),
    onSuccess: () => client.invalidateQueries({ queryKey: connectionsKey(userId) }),
  });
}

export function useMemories() {
  const userId = useSignedInUserId();
  return useQuery({
    queryKey: memoriesKey(userId),
    queryFn: () => HubServiceClient.listMemories(),
    enabled: userId !== null,
    staleTime: 10_000,
  });
}

export function useCreateMemory() {
  const userId = useSignedInUserId();
  const client = useQueryClient();
  return useMutation({
    mutationFn: async (content: string) => {
      if (userId === null) throw new Error("Not signed in");
      return HubServiceClient.createMemory(content);
    },
    onSuccess: () => client.invalidateQueries({ queryKey: memoriesKey(userId) }),
  });
}

export function useUpdateMemory() {
  const userId = useSignedInUserId();
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ id, content }: { id: string; content: string }) => HubServiceClient.updateMemory(id, content),
    onSuccess: () => client.invalidateQueries({ queryKey: memoriesKey(userId) }),
  });
}

export function useDeleteMemory() {
  const userId = useSignedInUserId();
  const client = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => HubServiceClient.deleteMemory(id),
    onSuccess: () => client.invalidateQueries({ queryKey: memoriesKey(userId) }),
  });
}

/** Length of the memory list; 0 while it is loading, disabled or failed (for the home page). */
export function useMemoryCount(): number {
  return useMemories().data?.length ?? 0;
}
