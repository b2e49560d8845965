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
}

const defaults: HomeSources = {
  useFirstName: () => undefined,
  useMemoryCount: () => 0,
  useDoneImageCount: () => 0,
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
