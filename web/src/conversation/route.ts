// The chat screen's view of the current location: enough to take in a navigation's state once
// and to replace the entry without it. Reads the history API, so it works beside any router
// that keeps its state in history entries.
import { useEffect, useState } from "react";

export interface ChatLocation {
  pathname: string;
  search: string;
  hash: string;
  state: unknown;
  /** Identifies the history entry; the same entry keeps its key when revisited. */
  key: string;
}

function historyState(): Record<string, unknown> | null {
  const state = window.history.state as unknown;
  return typeof state === "object" && state !== null ? (state as Record<string, unknown>) : null;
}

function readLocation(): ChatLocation {
  const entry = historyState();
  // A router keeps its own entry key and user state ("key"/"usr"); a plain entry has neither.
  const key = typeof entry?.key === "string" ? entry.key : `${window.location.href}#${window.history.length}`;
  const state = entry && "usr" in entry ? entry.usr : entry;
  return { pathname: window.location.pathname, search: window.location.search, hash: window.location.hash, state, key };
}

/**
 * The router's view of the location and its way to replace the entry. A router's own
 * navigations fire no window event, so inside the app the router hands them in.
 */
export interface ChatRoute {
  location: ChatLocation;
  replace: (path: string, state: Record<string, unknown> | null) => void;
}

const LOCATION_CHANGE = "ulmio:location-change";

export function useChatLocation(): ChatLocation {
  const [location, setLocation] = useState(readLocation);
  useEffect(() => {
    const update = () => setLocation(readLocation());
    window.addEventListener("popstate", update);
    window.addEventListener(LOCATION_CHANGE, update);
    return () => {
      window.removeEventListener("popstate", update);
      window.removeEventListener(LOCATION_CHANGE, update);
    };
  }, []);
  return location;
}

/** Replaces the current entry in place, keeping its key so that it is not taken in again. */
export function replaceChatLocation(path: string, state: Record<string, unknown> | null): void {
  const entry = historyState();
  const next = entry && "usr" in entry ? { ...entry, usr: state } : state;
  window.history.replaceState(next, "", path);
  window.dispatchEvent(new Event(LOCATION_CHANGE));
}
