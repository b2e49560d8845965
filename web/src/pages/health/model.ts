export type HealthMetric = "weight" | "sleep" | "water" | "steps" | "calories";

/** The order of the metrics everywhere on the page. */
export const HEALTH_METRICS: readonly HealthMetric[] = ["weight", "sleep", "water", "steps", "calories"];

export type HealthMetrics = Partial<Record<HealthMetric, number>>;

export interface HealthEntry {
  id: string;
  /** The local day, "yyyy-MM-dd". */
  date: string;
  metrics: HealthMetrics;
  createdAt: string;
  updatedAt: string;
}

export interface HealthGoal {
  metric: HealthMetric;
  target: number;
  unit: string;
}

export const DefaultHealthGoals: readonly HealthGoal[] = [
  { metric: "weight", target: 70, unit: "kg" },
  { metric: "sleep", target: 8, unit: "hrs" },
  { metric: "water", target: 8, unit: "glasses" },
  { metric: "steps", target: 10000, unit: "steps" },
  { metric: "calories", target: 2000, unit: "kcal" },
];

export const HealthMetricInfo: Record<HealthMetric, { label: string; unit: string; step: number; color: string }> = {
  weight: { label: "Weight", unit: "kg", step: 0.1, color: "#8b5cf6" },
  sleep: { label: "Sleep", unit: "hrs", step: 0.5, color: "#6366f1" },
  water: { label: "Water", unit: "glasses", step: 1, color: "#06b6d4" },
  steps: { label: "Steps", unit: "steps", step: 500, color: "#10b981" },
  calories: { label: "Calories", unit: "kcal", step: 50, color: "#f59e0b" },
};

export function isHealthMetric(value: unknown): value is HealthMetric {
  return typeof value === "string" && (HEALTH_METRICS as readonly string[]).includes(value);
}
