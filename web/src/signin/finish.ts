import { useNavigate } from "react-router";
import { useAuthSdk } from "./sdk-port";

/** Makes the created session active, then leaves the sign-in screens for "/". */
export function useFinishAuth(): (sessionId: string) => Promise<void> {
  const sdk = useAuthSdk();
  const navigate = useNavigate();
  return async (sessionId) => {
    await sdk.setActive({ session: sessionId });
    void navigate("/", { replace: true });
  };
}
