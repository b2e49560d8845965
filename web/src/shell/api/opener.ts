// Opening URLs and files with the desktop's default applications. The window's scopes decide
// what may be opened; a refusal reads "Not allowed to open url …" or "Not allowed to open path …".
import { invoke } from "./invoke";

export async function openUrl(url: string | URL): Promise<void> {
  await invoke("plugin:opener|open_url", { url: String(url) });
}

export async function openPath(path: string): Promise<void> {
  await invoke("plugin:opener|open_path", { path });
}

/** Shows the file or folder selected in the file manager. */
export async function revealItemInDir(path: string | string[]): Promise<void> {
  await invoke("plugin:opener|reveal_item_in_dir", { paths: Array.isArray(path) ? path : [path] });
}
