// The chat screen with the real service client, pointed at a development service. The test
// hands in the service URL, a fresh session token per request, and the file picker's answers
// (the native picker and grant are the desktop app's; here they are the test's).
import { createRoot } from "react-dom/client";
import "../../src/styles/globals.css";
import { I18nProvider } from "../../src/shell/i18n";
import { ChatScreen } from "../../src/conversation/chat-screen";
import { configureChatPorts } from "../../src/conversation/ports";
import { configureServiceClient } from "../../src/shell/service/client";

declare global {
  interface Window {
    testServiceUrl: string;
    testSessionToken: () => Promise<string>;
    testPickedFiles: Array<{ path: string; size: number }>;
    testToasts: Array<[string, string]>;
  }
}

window.testPickedFiles = [];
window.testToasts = [];
// The test's init script sets the URL before this runs.
configureServiceClient({
  baseUrl: window.testServiceUrl,
  authHeaders: async () => ({ Authorization: `Bearer ${await window.testSessionToken()}` }),
  desktopId: () => "e2e-desktop",
});
configureChatPorts({
  pickChatFile: async () => window.testPickedFiles[0]?.path ?? null,
  grantFileAccess: async (path) => path,
  statFile: async (path) => ({ isFile: true, size: window.testPickedFiles.find((f) => f.path === path)?.size ?? 0 }),
  toast: (kind, message) => window.testToasts.push([kind, message]),
});

createRoot(document.getElementById("root")!).render(
  <I18nProvider>
    <ChatScreen />
  </I18nProvider>,
);
