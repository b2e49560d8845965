// The sign-in bridge's web half. `clerkReady` lives in ./clerk-ready (importing it starts the
// initialisation); everything else can be imported freely. The sign-in and sign-up pages are
// imported from their own files, on demand: the signed-in shell imports this one.
export { SignedOutOnly } from "./signed-out-only";
export { ClerkSdkPortProvider, useAuthSdk } from "./sdk-port";
