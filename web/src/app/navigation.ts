// Lets code outside the router (the chat's wiring) navigate inside it.
import { useEffect } from "react";
import { useNavigate } from "react-router";

let navigate: ((to: string, replace: boolean) => void) | null = null;

export function routerNavigate(to: string, replace = false): void {
  if (navigate) navigate(to, replace);
}

export function RouterNavigationBridge() {
  const nav = useNavigate();
  useEffect(() => {
    navigate = (to, replace) => void nav(to, { replace });
    return () => {
      navigate = null;
    };
  }, [nav]);
  return null;
}
