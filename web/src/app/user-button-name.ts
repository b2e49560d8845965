// The account button shows the user's initials but the sign-in SDK names it "Open user menu".
// People who steer by speech say what they see, so the name is made to start with the initials.
import { useEffect, type RefObject } from "react";

/** The name for a button that shows `visible` and is named `label`: the label when it already holds the text. */
export function nameWithVisibleText(visible: string, label: string): string {
  const text = visible.replace(/\s+/g, " ").trim();
  if (!text || label.toLocaleLowerCase().includes(text.toLocaleLowerCase())) return label;
  return label ? `${text}, ${label}` : text;
}

export function useNameWithVisibleText(container: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const root = container.current;
    if (!root) return;
    const apply = () => {
      for (const button of root.querySelectorAll<HTMLElement>("button[aria-label]")) {
        const label = button.getAttribute("aria-label") ?? "";
        const next = nameWithVisibleText(button.textContent ?? "", label);
        if (next !== label) button.setAttribute("aria-label", next);
      }
    };
    apply();
    // The SDK renders the button when the user loads and again on changes.
    const observer = new MutationObserver(apply);
    observer.observe(root, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ["aria-label"] });
    return () => observer.disconnect();
  }, [container]);
}
