// Plain text on the desktop clipboard.
import { invoke } from "./invoke";

export function readText(): Promise<string> {
  return invoke("plugin:clipboard-manager|read_text");
}

export async function writeText(text: string): Promise<void> {
  await invoke("plugin:clipboard-manager|write_text", { text });
}
