import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { DRAG_REGION_ATTRIBUTE } from "../shell/api/window";
import "../styles/globals.css";

// The companion panel: a draggable sprite area. Its page and controller come later.
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main {...{ [DRAG_REGION_ATTRIBUTE]: "" }} className="h-screen w-screen select-none" aria-label="Ulmio Companion" />
  </StrictMode>,
);
