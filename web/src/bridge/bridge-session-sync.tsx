import { useEffect } from "react";
import { useAuth } from "@clerk/react";
import { getAuthHeaders } from "@/shell/service/auth-token";
import { connectBridgeSession } from "./bridge-session";

/** Keeps the bridge's view of the sign-in state and its bearer header current; renders nothing. */
export function BridgeSessionSync() {
  const { isLoaded, isSignedIn, userId } = useAuth();
  useEffect(() => {
    connectBridgeSession({ known: isLoaded, userId: isSignedIn ? (userId ?? null) : null, getAuthHeaders });
  }, [isLoaded, isSignedIn, userId]);
  return null;
}
