// Fills in what the voice session and the home page need from the rest of the web UI. Runs once,
// when the signed-in part of the app loads, before the shell layout's first drawing.
import { useMemoryCount } from "@/hub/queries";
import { useDoneImageCount } from "@/image/image-store";
import { connectHomeSources } from "@/pages/shared/home-sources";
import { usePreferencesStore } from "@/pages/preferences/store";
import { configureVoicePorts } from "@/voice/ports";

export function wireVoiceAndHome(): void {
  connectHomeSources({ useMemoryCount, useDoneImageCount });
  // Read at each voice start, so a change in the settings counts from the next session on.
  configureVoicePorts({
    voiceSettings: () => {
      const { language, answerStyle } = usePreferencesStore.getState();
      return { language, answerStyle };
    },
  });
}
