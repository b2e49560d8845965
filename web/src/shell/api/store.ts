// Key-value store files of the application data directory, through the shell's store plugin.
// Every opening of one file in a run shares the same store; changes are written shortly after.
import { invoke } from "./invoke";

export class Store {
  private constructor(
    readonly path: string,
    private readonly rid: number,
  ) {}

  /** Opens (or returns the already open) store file `path`, with `defaults` for a new one. */
  static async load(path: string, options: { defaults?: Record<string, unknown> } = {}): Promise<Store> {
    const rid = await invoke<number>("plugin:store|load", { path, options });
    return new Store(path, rid);
  }

  /** The value of `key`, or undefined when the store has none. */
  async get<T>(key: string): Promise<T | undefined> {
    const [value, found] = await invoke<[T, boolean]>("plugin:store|get", { rid: this.rid, key });
    return found ? value : undefined;
  }
  async set(key: string, value: unknown): Promise<void> {
    await invoke("plugin:store|set", { rid: this.rid, key, value });
  }
  has(key: string): Promise<boolean> {
    return invoke("plugin:store|has", { rid: this.rid, key });
  }
  /** True when the key existed. */
  delete(key: string): Promise<boolean> {
    return invoke("plugin:store|delete", { rid: this.rid, key });
  }
  async clear(): Promise<void> {
    await invoke("plugin:store|clear", { rid: this.rid });
  }
  async reset(): Promise<void> {
    await invoke("plugin:store|reset", { rid: this.rid });
  }
  keys(): Promise<string[]> {
    return invoke("plugin:store|keys", { rid: this.rid });
  }
  values<T = unknown>(): Promise<T[]> {
    return invoke("plugin:store|values", { rid: this.rid });
  }
  entries<T = unknown>(): Promise<[string, T][]> {
    return invoke("plugin:store|entries", { rid: this.rid });
  }
  length(): Promise<number> {
    return invoke("plugin:store|length", { rid: this.rid });
  }
  /** Reads the file again, dropping changes not yet written. */
  async reload(): Promise<void> {
    await invoke("plugin:store|reload", { rid: this.rid });
  }
  /** Writes the file now. */
  async save(): Promise<void> {
    await invoke("plugin:store|save", { rid: this.rid });
  }
}

export function load(path: string, options?: { defaults?: Record<string, unknown> }): Promise<Store> {
  return Store.load(path, options);
}
