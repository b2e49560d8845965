/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Two pages ship in the executable: the main window and the companion panel.
// Relative asset URLs keep the bundle independent of the scheme it is served from.
export default defineConfig({
  base: "./",
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": here("./src") } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    rollupOptions: {
      input: {
        index: here("./index.html"),
        companion: here("./companion.html"),
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.{ts,tsx}"],
    setupFiles: ["./tests/setup.ts"],
    // A test waits on what it renders, not on the clock; the limit only ends a test that hangs,
    // and a busy two-core machine needs more than the default 5 s to render a whole screen.
    testTimeout: 30_000,
    css: false,
  },
});
