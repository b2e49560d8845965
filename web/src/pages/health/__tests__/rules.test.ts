import { describe, expect, it } from "vitest";
import type { HealthEntry } from "../model";
import { goalProgress, metricHistory, metricsFromFields, recentEntries, stepField } from "../rules";

describe("stepping a field", () => {
  it.each([
    { metric: "steps", text: "", direction: -1, expected: "0" },
    { metric: "steps", text: "", direction: 1, expected: "500" },
    { metric: "sleep", text: "7.5", direction: 1, expected: "8" },
    { metric: "weight", text: "72.46", direction: 1, expected: "72.6" },
    { metric: "weight", text: "0.05", direction: -1, expected: "0" },
    { metric: "water", text: "abc", direction: 1, expected: "1" },
    { metric: "calories", text: "1975", direction: 1, expected: "2025" },
    { metric: "weight", text: "70.1", direction: 1, expected: "70.2" },
  ] as const)('$direction on $metric "$text" gives $expected', ({ metric, text, direction, expected }) => {
    expect(stepField(metric, text, direction)).toBe(expected);
  });
});

describe("saving the fields", () => {
  it.each([
    { fields: { steps: "500", sleep: "7.5" }, patch: { steps: 500, sleep: 7.5 } },
    { fields: { steps: "", water: "-1", weight: "heavy" }, patch: {} },
    { fields: { calories: "0" }, patch: { calories: 0 } },
    { fields: { weight: " 72.46 " }, patch: { weight: 72.46 } },
  ])("$fields gives $patch", ({ fields, patch }) => {
    expect(metricsFromFields(fields)).toEqual(patch);
  });
});

describe("goal progress", () => {
  const goal = (target: number) => ({ metric: "weight" as const, target, unit: "kg" });
  it.each([
    { value: 80, target: 70, expected: 1 },
    { value: 35, target: 70, expected: 0.5 },
    { value: undefined, target: 70, expected: 0 },
    { value: 5, target: 0, expected: 0 },
  ])("$value against $target is $expected", ({ value, target, expected }) => {
    expect(goalProgress(value, goal(target))).toBe(expected);
  });
  it("is 0 without a goal", () => expect(goalProgress(5, undefined)).toBe(0));
});

describe("metric history", () => {
  const entry = (date: string, metrics: HealthEntry["metrics"]): HealthEntry => ({
    id: date,
    date,
    metrics,
    createdAt: "",
    updatedAt: "",
  });

  it("has one point per day ending today, across a year boundary, with 0 for gaps", () => {
    const today = new Date(2027, 0, 2, 9);
    const entries = [
      entry("2027-01-02", { steps: 800 }),
      entry("2026-12-31", { sleep: 7 }),
      entry("2026-12-30", { steps: 0 }),
      entry("2027-01-02", { steps: 5 }),
    ];
    expect(metricHistory(entries, "steps", 7, today)).toEqual([
      { date: "2026-12-27", value: 0 },
      { date: "2026-12-28", value: 0 },
      { date: "2026-12-29", value: 0 },
      { date: "2026-12-30", value: 0 },
      { date: "2026-12-31", value: 0 },
      { date: "2027-01-01", value: 0 },
      { date: "2027-01-02", value: 800 },
    ]);
  });

  it("lists recent entries latest day first, equal days in store order", () => {
    const entries = [
      entry("2026-12-01", {}),
      entry("2026-12-03", { steps: 1 }),
      entry("2026-12-02", {}),
      entry("2026-12-03", { steps: 2 }),
    ];
    expect(recentEntries(entries, 3).map((e) => `${e.date}:${e.metrics.steps ?? "-"}`)).toEqual([
      "2026-12-03:1",
      "2026-12-03:2",
      "2026-12-02:-",
    ]);
  });
});
