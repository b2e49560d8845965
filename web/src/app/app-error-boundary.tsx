import { Component, type ReactNode } from "react";
import { InitErrorScreen } from "./init-error-screen";

/** After any rendering error below it, only the start-up error screen shows, until a reload. */
export class AppErrorBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    console.error("[ulmio] rendering failed", error);
  }

  override render(): ReactNode {
    return this.state.failed ? <InitErrorScreen /> : this.props.children;
  }
}
