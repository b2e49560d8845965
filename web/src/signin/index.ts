// The sign-in bridge's web half. `clerkReady` lives in ./clerk-ready (importing it starts the
// initialisation); everything else can be imported freely.
export { SignedOutOnly } from "./signed-out-only";
export { SignInPage } from "./sign-in-page";
export { SignUpPage } from "./sign-up-page";
export { ClerkSdkPortProvider, useAuthSdk } from "./sdk-port";
