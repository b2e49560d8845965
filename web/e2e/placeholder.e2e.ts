import { test } from "vitest";
test.todo("kit gallery");
