import { useEffect } from "react";
import { useAuth } from "@clerk/react";
import { connectBridgeSession } from "./bridge-session";

/** Keeps the bridge's view of the sign-in state current; renders nothing. */
export function BridgeSessionSync() {
  const { isLoaded, isSignedIn, userId } = useAuth();
  useEffect(() => {
    connectBridgeSession({ known: isLoaded, userId: isSignedIn ? (userId ?? null) : null });
  }, [isLoaded, isSignedIn, userId]);
  return null;
}
