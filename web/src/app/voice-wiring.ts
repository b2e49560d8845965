// Fills in what the voice session and the home page need from the rest of the web UI. Runs once,
// when the signed-in part of the app loads, before the shell layout's first drawing.
import { useMemoryCount } from "@/hub/queries";
import { useDoneImageCount } from "@/image/image-store";
import { connectHomeSources } from "@/pages/home/sources";
import { configureVoicePorts } from "@/voice/ports";

// Until there are stored preferences, a voice session speaks the interface's language and answers
// in the service's default style.
export const DEFAULT_ANSWER_STYLE = "balanced";
let sessionLanguage = "en";

/** Follows the interface language; read when a voice session starts. */
export function setVoiceSessionLanguage(locale: string): void {
  sessionLanguage = locale;
}

export function wireVoiceAndHome(): void {
  connectHomeSources({ useMemoryCount, useDoneImageCount });
  configureVoicePorts({ voiceSettings: () => ({ language: sessionLanguage, answerStyle: DEFAULT_ANSWER_STYLE }) });
}
