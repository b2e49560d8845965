// Fills in what the voice session and the home page need from the rest of the web UI. Runs once,
// when the signed-in part of the app loads, before the shell layout's first drawing.
import { createElement, useMemo } from "react";
import { IntegrationIcon, findIntegration } from "@/hub/catalogue";
import { useIntegrationConnections, useMemoryCount } from "@/hub/queries";
import { useDoneImageCount } from "@/image/image-store";
import { connectHomeSources, type ConnectedService } from "@/pages/shared/home-sources";
import { usePreferencesStore } from "@/pages/preferences/store";
import { configureVoicePorts } from "@/voice/ports";

/** The home page's connected card reads the hub's own connection list, so both always agree. */
function useConnectedServices(): readonly ConnectedService[] {
  const { data } = useIntegrationConnections();
  return useMemo(
    () =>
      (data ?? []).map((connection) => {
        const entry = findIntegration(String(connection.toolkit));
        return entry
          ? {
              id: connection.id,
              name: entry.name,
              Mark: ({ className }: { className?: string }) => createElement(IntegrationIcon, { entry, className }),
            }
          : { id: connection.id, name: String(connection.toolkit) };
      }),
    [data],
  );
}

export function wireVoiceAndHome(): void {
  connectHomeSources({ useMemoryCount, useDoneImageCount, useConnectedServices });
  // Read at each voice start, so a change in the settings counts from the next session on.
  configureVoicePorts({
    voiceSettings: () => {
      const { language, answerStyle } = usePreferencesStore.getState();
      return { language, answerStyle };
    },
  });
}
