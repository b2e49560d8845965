// Starts the authentication SDK as the client of a native application: from the state the
// native half holds, with its requests going through the shell, and with every change of its
// auth state sent to the native half.
import { Clerk } from "@clerk/clerk-js/no-rhc";
import type { ClerkOptions } from "@clerk/shared/types";
import { initializeNative, type ClerkInitResponse } from "@/shell/api/clerk";
import { emitAuthEvent, listenAuthEvents } from "./events";
import { authEventPayload } from "./fapi-mappers";
import { installFetchBridge } from "./fetch-bridge";
import { afterResponse, beforeRequest } from "./hooks";
import { logger } from "./logger";

export const SDK_METADATA = { name: "clerk-desktop-plugin", version: "0.1.1" } as const;

let sdk: Clerk | null = null;

function ignoreNavigation(): void {}

/**
 * The SDK's prebuilt components (user button and the like). They ship inside the app and are
 * loaded from the bundle on first use, never fetched from the service.
 */
function loadBundledUi() {
  return import("@clerk/ui/no-rhc").then((module) => module.ui.ClerkUI);
}

/**
 * `native` is the native half's answer when the caller asked for it already (the entry asks at
 * once, while this module and the SDK are still loading).
 */
export async function initClerkPlugin(options: ClerkOptions = {}, native?: Promise<ClerkInitResponse>): Promise<Clerk> {
  installFetchBridge();
  const { client, environment, publishableKey } = await (native ?? initializeNative());

  let first = false;
  if (!sdk) {
    sdk = new Clerk(publishableKey);
    first = true;
  }
  const instance = sdk;
  if (first) {
    await listenAuthEvents(instance);
    instance.addListener(({ client: c, session, user, organization }) => {
      if (!c) return;
      emitAuthEvent(authEventPayload({ client: c, session, user, organization }));
    });
  }

  // Where the service cannot be reached, the SDK starts from what the native half holds.
  instance.__internal_getCachedResources = () =>
    Promise.resolve({
      client: client as never,
      environment: environment as never,
    });

  // The SDK takes the components as a promise and waits for them only when it first mounts
  // one. They are big: they load once the SDK has loaded, so that they do not hold up the
  // first screen.
  let releaseUi!: () => void;
  const ClerkUI = new Promise<void>((resolve) => (releaseUi = resolve)).then(loadBundledUi);
  ClerkUI.catch((error: unknown) => {
    logger.warn(
      { error },
      "Plugin:clerk: Failed to load Clerk UI components from CDN. Pre-built UI components (SignIn, UserButton, etc.) will not be available.",
    );
  });

  instance.__internal_onBeforeRequest(beforeRequest as never);
  instance.__internal_onAfterResponse(afterResponse as never);

  await instance.load({
    ...options,
    sdkMetadata: SDK_METADATA,
    standardBrowser: false,
    telemetry: false,
    // A request that cannot reach the service fails as a network error (instead of answering
    // "nothing"), which makes the SDK start from the cached resources above: a signed-in user
    // whose service is unreachable still lands in the shell.
    experimental: { ...options.experimental, rethrowOfflineNetworkErrors: true },
    // The app's routes follow the auth state by themselves: the signed-in layout sends a
    // signed-out user to the sign-in form, the sign-in pages send a signed-in one home. The SDK's
    // own navigations (after sign-out, from its user menu) are taken in and dropped here, so it
    // never loads a page: left to itself it refuses the app's scheme with a console warning and
    // reloads the page at "/". The page's scheme is allowed so that it reaches these.
    allowedRedirectProtocols: [window.location.protocol],
    routerPush: ignoreNavigation,
    routerReplace: ignoreNavigation,
    ui: { ClerkUI },
  } as ClerkOptions);
  setTimeout(releaseUi, 0);
  return instance;
}
