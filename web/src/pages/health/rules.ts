import { subDays } from "date-fns";
import { dayKey } from "../shared/records";
import { HealthMetricInfo, type HealthEntry, type HealthGoal, type HealthMetric, type HealthMetrics } from "./model";

/** Weight and sleep keep one decimal; the other metrics are whole numbers. */
export function roundMetric(metric: HealthMetric, value: number): number {
  if (metric === "weight" || metric === "sleep") return Math.round(value * 10) / 10;
  return Math.round(value);
}

/** One press of minus (-1) or plus (+1) on a field's text; empty or unreadable text counts as 0. */
export function stepField(metric: HealthMetric, text: string, direction: 1 | -1): string {
  const current = Number.parseFloat(text);
  const base = Number.isFinite(current) ? current : 0;
  const next = Math.max(0, base + HealthMetricInfo[metric].step * direction);
  return String(roundMetric(metric, next));
}

/** The patch a save makes: fields reading as numbers of at least 0; empty or negative fields are left out. */
export function metricsFromFields(fields: Partial<Record<HealthMetric, string>>): HealthMetrics {
  const patch: HealthMetrics = {};
  for (const [metric, text] of Object.entries(fields) as [HealthMetric, string | undefined][]) {
    if (text === undefined || text.trim() === "") continue;
    const value = Number(text.trim());
    if (Number.isFinite(value) && value >= 0) patch[metric] = value;
  }
  return patch;
}

/** The share of the goal reached, 0 to 1; 0 without a goal or with a target not above 0. */
export function goalProgress(value: number | undefined, goal: HealthGoal | undefined): number {
  if (!goal || !(goal.target > 0)) return 0;
  return Math.min(1, (value ?? 0) / goal.target);
}

export interface MetricPoint {
  date: string;
  value: number;
}

/** One point per day for the last `days` days ending today, oldest first. */
export function metricHistory(
  entries: readonly HealthEntry[],
  metric: HealthMetric,
  days: number,
  today: Date = new Date(),
): MetricPoint[] {
  const firstByDay = new Map<string, HealthEntry>();
  for (const entry of entries) if (!firstByDay.has(entry.date)) firstByDay.set(entry.date, entry);
  const points: MetricPoint[] = [];
  for (let offset = days - 1; offset >= 0; offset--) {
    const date = dayKey(subDays(today, offset));
    points.push({ date, value: firstByDay.get(date)?.metrics[metric] ?? 0 });
  }
  return points;
}

/** Entries by day, latest first; equal days keep their order. */
export function recentEntries(entries: readonly HealthEntry[], count: number): HealthEntry[] {
  return entries
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => (a.entry.date < b.entry.date ? 1 : a.entry.date > b.entry.date ? -1 : a.index - b.index))
    .slice(0, Math.max(0, count))
    .map((item) => item.entry);
}
