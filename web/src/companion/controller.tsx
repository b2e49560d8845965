import { useEffect, useRef } from "react";
import { toast } from "@/shell/toaster";
import { setCompanionEnabled } from "@/shell/api/commands";
import { isShell } from "@/shell/api/core";
import { listen } from "@/shell/api/event";
import { useI18n } from "@/shell/i18n";
import { useCompanionPreferencesStore } from "./preferences";
import { failureText } from "@/shell/failure-text";

export const COMPANION_CLOSED_EVENT = "companion://closed";

/**
 * Keeps the companion window in step with the stored preference: opens it when the preference is
 * on (also at start), turns the preference off when the companion is closed from its own menu or
 * cannot be opened. Renders nothing; inactive outside the desktop shell.
 */
export function CompanionController() {
  const enabled = useCompanionPreferencesStore((s) => s.enabled);
  const { t } = useI18n();
  const lastFailure = useRef("");
  const translate = useRef(t);
  translate.current = t;

  useEffect(() => {
    if (!isShell()) return;
    let unlisten: (() => void) | undefined;
    let unmounted = false;
    listen(COMPANION_CLOSED_EVENT, () => useCompanionPreferencesStore.getState().setEnabled(false))
      .then((stop) => {
        if (unmounted) stop();
        else unlisten = stop;
      })
      .catch((error: unknown) => console.error("[companion] Failed to listen for closing", error));
    return () => {
      unmounted = true;
      unlisten?.();
    };
  }, []);

  useEffect(() => {
    if (!isShell()) return;
    let stale = false;
    setCompanionEnabled(enabled).then(
      () => {
        if (!stale) lastFailure.current = "";
      },
      (error: unknown) => {
        if (stale) return;
        console.error("[companion] Failed to update companion window", error);
        if (!enabled) return;
        const text = failureText(error);
        useCompanionPreferencesStore.getState().setEnabled(false);
        if (text !== lastFailure.current) {
          lastFailure.current = text;
          toast.error(translate.current("settings.companionUnavailable"));
        }
      },
    );
    return () => {
      stale = true;
    };
  }, [enabled]);

  return null;
}
