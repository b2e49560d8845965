import logomark from "@/shell/assets/logomark.svg";

/** Whether the system preferred a dark appearance when the page loaded (the splash ignores the theme setting). */
const prefersDarkAtLoad =
  typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;

export function SplashScreen() {
  return (
    <div
      data-slot="splash-screen"
      className="fixed inset-0 flex items-center justify-center"
      style={{ backgroundColor: prefersDarkAtLoad ? "#1A1A1A" : "#F2F2F2" }}
    >
      <img src={logomark} alt="Ulmio" className="h-12 animate-[ulmio-breathe_2s_ease-in-out_infinite]" />
    </div>
  );
}
