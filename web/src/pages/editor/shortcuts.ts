export type ShortcutKey = "Mod" | "Alt" | "Shift" | (string & {});

export function isMacPlatform(): boolean {
  return typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent);
}

/** The symbols of a shortcut as the toolbar shows them: "⌘ ⌥ ⇧" on macOS, "Ctrl Alt Shift" elsewhere. */
export function shortcutSymbols(keys: readonly ShortcutKey[], mac: boolean = isMacPlatform()): string[] {
  return keys.map((key) => {
    if (key === "Mod") return mac ? "⌘" : "Ctrl";
    if (key === "Alt") return mac ? "⌥" : "Alt";
    if (key === "Shift") return mac ? "⇧" : "Shift";
    return key;
  });
}

export function tooltipText(label: string, keys: readonly ShortcutKey[] = []): string {
  return keys.length === 0 ? label : `${label} ${shortcutSymbols(keys).join(" ")}`;
}
