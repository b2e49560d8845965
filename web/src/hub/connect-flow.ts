// Connecting a service, as the user follows it: the service is asked for its authorisation page,
// the default browser gets that page, and the connection list refreshes until the service
// reports the connection active. Every screen that offers "Connect" goes through this one flow.
import { useCallback, useEffect, useRef, useState } from "react";
import { useConnectIntegration, useIntegrationConnections } from "./queries";
import type { IntegrationConnection } from "./types";

/** Where one service's connect stands on this screen. */
export type ConnectPhase =
  /** Nothing started here, and the service reports no active connection. */
  | { kind: "idle" }
  /** Asking the service and handing its page to the browser. */
  | { kind: "opening" }
  /** The browser has the page; the list refreshes until the user has authorised there. */
  | { kind: "waiting" }
  /** The service reports an active connection; `here` when this screen started it. */
  | { kind: "connected"; here: boolean }
  /** The service refused, or the page could not be opened. */
  | { kind: "failed"; message: string }
  /** The refreshing ended before the service reported the connection active. */
  | { kind: "expired" };

type Attempt = { kind: "opening" } | { kind: "waiting" } | { kind: "failed"; message: string };

/**
 * A connection counts as made once its status is "active"; a record the service keeps while the
 * user has yet to authorise does not. Toolkits compare in lower case.
 */
export function hasActiveConnection(connections: readonly IntegrationConnection[] | undefined, toolkit: string): boolean {
  const wanted = toolkit.toLowerCase();
  return (connections ?? []).some((c) => String(c.toolkit).toLowerCase() === wanted && String(c.status).toLowerCase() === "active");
}

export interface ConnectFlow {
  /** Starts connecting the toolkit; a start while its page is being opened does nothing. */
  start: (toolkit: string) => void;
  phaseOf: (toolkit: string) => ConnectPhase;
}

/**
 * The connect flow of one screen. `onConnected` runs once per toolkit whose connection this
 * screen started and then saw become active.
 */
export function useConnectFlow(onConnected?: (toolkit: string) => void): ConnectFlow {
  const connections = useIntegrationConnections();
  const connect = useConnectIntegration();
  const [attempts, setAttempts] = useState<Readonly<Record<string, Attempt>>>({});
  const connectAsync = connect.mutateAsync;
  const polling = connect.polling;

  const opening = useRef(new Set<string>());
  const start = useCallback(
    (toolkit: string) => {
      const key = toolkit.toLowerCase();
      if (opening.current.has(key)) return;
      opening.current.add(key);
      setAttempts((all) => ({ ...all, [key]: { kind: "opening" } }));
      // Each start is followed on its own, so several services can be under way at once.
      void connectAsync(key)
        .then(
          (): Attempt => ({ kind: "waiting" }),
          (error: unknown): Attempt => ({ kind: "failed", message: error instanceof Error ? error.message : String(error) }),
        )
        .then((next) => {
          opening.current.delete(key);
          setAttempts((all) => ({ ...all, [key]: next }));
        });
    },
    [connectAsync],
  );

  // Reports each connection this screen waited for, once, when the service shows it active.
  const reported = useRef(new Set<string>());
  const notify = useRef(onConnected);
  notify.current = onConnected;
  useEffect(() => {
    for (const [key, attempt] of Object.entries(attempts)) {
      if (attempt.kind !== "waiting" || reported.current.has(key)) continue;
      if (!hasActiveConnection(connections.data, key)) continue;
      reported.current.add(key);
      notify.current?.(key);
    }
  }, [attempts, connections.data]);

  const phaseOf = (toolkit: string): ConnectPhase => {
    const key = toolkit.toLowerCase();
    const attempt = attempts[key];
    if (attempt?.kind === "opening") return attempt;
    if (hasActiveConnection(connections.data, key)) return { kind: "connected", here: attempt !== undefined };
    if (!attempt) return { kind: "idle" };
    if (attempt.kind === "waiting") return polling ? attempt : { kind: "expired" };
    return attempt;
  };

  return { start, phaseOf };
}
