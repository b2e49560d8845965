// The kit gallery: every part of the kit on one page, for browser tests and benchmarks only.
// It is not an entry of the application build.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./gallery.css";
import { I18nProvider } from "../src/shell/i18n";
import { TooltipProvider } from "../src/shell/ui/tooltip";
import { Gallery } from "./gallery";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nProvider>
      <TooltipProvider>
        <Gallery />
      </TooltipProvider>
    </I18nProvider>
  </StrictMode>,
);
