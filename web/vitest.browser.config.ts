import { defineConfig } from "vitest/config";

// Browser tests drive Debian's Chromium through playwright-core against a Vite dev server.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.e2e.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // expect.poll waits for what the page stores or shows; its 1 s default is a short clock on a
    // busy machine.
    expect: { poll: { timeout: 30_000 } },
    fileParallelism: false,
  },
});
