import { useEffect, useState } from "react";
import { getVersion } from "./shell/api/app";
import { invoke } from "./shell/api/invoke";
import { DRAG_REGION_ATTRIBUTE } from "./shell/api/window";

type Status = { state: "pending" } | { state: "done"; text: string } | { state: "failed"; error: string };

/** The first page: the window's frame and one round trip to the native side. */
export function App() {
  const [home, setHome] = useState<Status>({ state: "pending" });
  const [version, setVersion] = useState<string>("");

  useEffect(() => {
    invoke<string>("canonicalize_agent_path", { path: "~", allowMissingLeaf: true })
      .then((text) => setHome({ state: "done", text }))
      .catch((error: unknown) => setHome({ state: "failed", error: String(error) }));
    getVersion().then(setVersion, () => setVersion(""));
  }, []);

  return (
    <div className="flex h-screen flex-col">
      <header {...{ [DRAG_REGION_ATTRIBUTE]: "" }} className="flex h-12 shrink-0 items-center px-20 font-semibold">
        Ulmio
      </header>
      <main className="flex-1 p-6 text-sm" data-testid="first-page">
        <p data-testid="home-status" data-state={home.state}>
          {home.state === "pending" ? "…" : home.state === "done" ? home.text : home.error}
        </p>
        {version && <p data-testid="version">{version}</p>}
      </main>
    </div>
  );
}
