import { useMemo } from "react";
import { createPersistedStore, isRecord, mergeArray } from "../shared/persisted-store";
import { dayKey, hasId, isFiniteNumber, isString, newId, nowIso, removeById, updateById } from "../shared/records";
import { DefaultHealthGoals, isHealthMetric, type HealthEntry, type HealthGoal, type HealthMetric, type HealthMetrics } from "./model";
import { metricHistory, recentEntries } from "./rules";

export const HEALTH_STORAGE_KEY = "ulmio:health";

export interface HealthState {
  entries: HealthEntry[];
  goals: HealthGoal[];
  addEntry: (entry: HealthEntry) => void;
  updateEntry: (id: string, patch: HealthMetrics) => void;
  deleteEntry: (id: string) => void;
  getEntryByDate: (day: string) => HealthEntry | undefined;
  getTodayEntry: () => HealthEntry;
  updateGoal: (metric: HealthMetric, target: number) => void;
}

function isEntry(value: unknown): value is HealthEntry {
  return (
    isRecord(value) &&
    isString(value.id) &&
    isString(value.date) &&
    isRecord(value.metrics) &&
    Object.entries(value.metrics).every(([key, metric]) => isHealthMetric(key) && isFiniteNumber(metric)) &&
    isString(value.createdAt) &&
    isString(value.updatedAt)
  );
}

function isGoal(value: unknown): value is HealthGoal {
  return isRecord(value) && isHealthMetric(value.metric) && isFiniteNumber(value.target) && isString(value.unit);
}

const initialHealth = () => ({ entries: [], goals: DefaultHealthGoals.map((goal) => ({ ...goal })) }) as unknown as HealthState;

export const useHealthStore = createPersistedStore<HealthState, Pick<HealthState, "entries" | "goals">>(
  initialHealth,
  (set, get) => ({
    ...initialHealth(),
    addEntry: (entry) => set((state) => ({ entries: [...state.entries, entry] })),
    updateEntry: (id, patch) => {
      if (!hasId(get().entries, id)) return;
      const updatedAt = nowIso();
      set((state) => ({
        entries: updateById(state.entries, id, (entry) => ({ ...entry, metrics: { ...entry.metrics, ...patch }, updatedAt })),
      }));
    },
    deleteEntry: (id) => set((state) => ({ entries: removeById(state.entries, id) })),
    getEntryByDate: (day) => get().entries.find((entry) => entry.date === day),
    getTodayEntry: () => {
      const today = dayKey(new Date());
      const existing = get().getEntryByDate(today);
      if (existing) return existing;
      const now = nowIso();
      const entry: HealthEntry = { id: newId(), date: today, metrics: {}, createdAt: now, updatedAt: now };
      set((state) => ({ entries: [...state.entries, entry] }));
      return entry;
    },
    updateGoal: (metric, target) =>
      set((state) => ({ goals: state.goals.map((goal) => (goal.metric === metric ? { ...goal, target } : goal)) })),
  }),
  {
    key: HEALTH_STORAGE_KEY,
    pick: ({ entries, goals }) => ({ entries, goals }),
    merge: (stored, initial) => {
      const entries = mergeArray(stored, "entries", initial.entries, isEntry);
      const goals = mergeArray(stored, "goals", initial.goals, isGoal);
      return { state: { ...initial, entries: entries.value, goals: goals.value }, damaged: entries.damaged || goals.damaged };
    },
  },
);

export function useMetricHistory(metric: HealthMetric, days: number) {
  const entries = useHealthStore((state) => state.entries);
  return useMemo(() => metricHistory(entries, metric, days), [entries, metric, days]);
}

export function useRecentEntries(count: number) {
  const entries = useHealthStore((state) => state.entries);
  return useMemo(() => recentEntries(entries, count), [entries, count]);
}
