import type { ComponentType } from "react";

/** A service the user has connected, as the hub lists it; `Mark` is its icon when the catalogue has one. */
export interface ConnectedService {
  id: string;
  name: string;
  Mark?: ComponentType<{ className?: string }>;
}

/**
 * What the home screen reads from outside the personal pages: the signed-in user's first name, the
 * memory list and the image history. Until their owners connect them, they answer "no name" and 0.
 * Connect once at start-up, before the first drawing: each is called as a hook.
 */
export interface HomeSources {
  /** The user's first name; undefined or null when the user has none. */
  useFirstName: () => string | null | undefined;
  /** Length of the user's memory list; 0 while it is loading, disabled or failed. */
  useMemoryCount: () => number;
  /** Image-studio turns whose status is "done"; 0 until the history has loaded. */
  useDoneImageCount: () => number;
  /** The user's connections, from the hub's own query; empty while it loads or failed. */
  useConnectedServices: () => readonly ConnectedService[];
}

const NO_SERVICES: readonly ConnectedService[] = [];

const defaults: HomeSources = {
  useFirstName: () => undefined,
  useMemoryCount: () => 0,
  useDoneImageCount: () => 0,
  useConnectedServices: () => NO_SERVICES,
};

let sources: HomeSources = defaults;

export function connectHomeSources(next: Partial<HomeSources>) {
  sources = { ...sources, ...next };
}

export function homeSources(): HomeSources {
  return sources;
}

export type GreetingKey = "home.greetingMorning" | "home.greetingAfternoon" | "home.greetingEvening";

/** Morning before 12, afternoon from 12 to before 17, evening from 17 on, by the local hour. */
export function greetingKey(hour: number): GreetingKey {
  if (hour < 12) return "home.greetingMorning";
  if (hour < 17) return "home.greetingAfternoon";
  return "home.greetingEvening";
}

/** The greeting line: "Good morning, Ada"; "there" without a first name; no name after an empty one. */
export function greetingLine(greeting: string, firstName: string | null | undefined, there: string): string {
  if (firstName === "") return greeting;
  return `${greeting}, ${firstName ?? there}`;
}
