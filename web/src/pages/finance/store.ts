import { useMemo } from "react";
import { createPersistedStore, isRecord, mergeArray } from "../shared/persisted-store";
import { hasId, isFiniteNumber, isString, newId, nowIso, removeById, updateById } from "../shared/records";
import { DefaultFinanceCategories, type Budget, type FinanceCategory, type Transaction, type TransactionInput } from "./model";
import { balanceOf, categoryBreakdown, monthlyStats, monthlyTransactions, monthlyTrend } from "./rules";

export const FINANCE_STORAGE_KEY = "ulmio:finance";

export interface FinanceState {
  transactions: Transaction[];
  categories: FinanceCategory[];
  budgets: Budget[];
  addTransaction: (input: TransactionInput) => Transaction;
  updateTransaction: (id: string, patch: Partial<TransactionInput>) => void;
  deleteTransaction: (id: string) => void;
  updateBudget: (categoryId: string, limit: number) => void;
}

const isType = (value: unknown) => value === "income" || value === "expense";

function isTransaction(value: unknown): value is Transaction {
  return (
    isRecord(value) &&
    isString(value.id) &&
    isFiniteNumber(value.amount) &&
    isType(value.type) &&
    isString(value.categoryId) &&
    isString(value.description) &&
    isString(value.date) &&
    isString(value.createdAt) &&
    isString(value.updatedAt)
  );
}

function isCategory(value: unknown): value is FinanceCategory {
  return (
    isRecord(value) && isString(value.id) && isString(value.name) && isString(value.icon) && isString(value.color) && isType(value.type)
  );
}

function isBudget(value: unknown): value is Budget {
  return isRecord(value) && isString(value.categoryId) && isFiniteNumber(value.limit);
}

const initialFinance = () =>
  ({ transactions: [], categories: DefaultFinanceCategories.map((category) => ({ ...category })), budgets: [] }) as unknown as FinanceState;

export const useFinanceStore = createPersistedStore<FinanceState, Pick<FinanceState, "transactions" | "categories" | "budgets">>(
  initialFinance,
  (set, get) => ({
    ...initialFinance(),
    addTransaction: (input) => {
      const now = nowIso();
      const transaction: Transaction = {
        id: newId(),
        amount: input.amount,
        type: input.type,
        categoryId: input.categoryId,
        description: input.description,
        date: input.date,
        createdAt: now,
        updatedAt: now,
      };
      set((state) => ({ transactions: [...state.transactions, transaction] }));
      return transaction;
    },
    updateTransaction: (id, patch) => {
      if (!hasId(get().transactions, id)) return;
      const updatedAt = nowIso();
      set((state) => ({
        transactions: updateById(state.transactions, id, (transaction) => ({ ...transaction, ...patch, id, updatedAt })),
      }));
    },
    deleteTransaction: (id) => set((state) => ({ transactions: removeById(state.transactions, id) })),
    updateBudget: (categoryId, limit) =>
      set((state) =>
        state.budgets.some((budget) => budget.categoryId === categoryId)
          ? { budgets: state.budgets.map((budget) => (budget.categoryId === categoryId ? { ...budget, limit } : budget)) }
          : { budgets: [...state.budgets, { categoryId, limit }] },
      ),
  }),
  {
    key: FINANCE_STORAGE_KEY,
    pick: ({ transactions, categories, budgets }) => ({ transactions, categories, budgets }),
    merge: (stored, initial) => {
      const transactions = mergeArray(stored, "transactions", initial.transactions, isTransaction);
      const categories = mergeArray(stored, "categories", initial.categories, isCategory);
      const budgets = mergeArray(stored, "budgets", initial.budgets, isBudget);
      return {
        state: { ...initial, transactions: transactions.value, categories: categories.value, budgets: budgets.value },
        damaged: transactions.damaged || categories.damaged || budgets.damaged,
      };
    },
  },
);

export function useMonthlyTransactions(year: number, monthIndex: number) {
  const transactions = useFinanceStore((state) => state.transactions);
  return useMemo(() => monthlyTransactions(transactions, year, monthIndex), [transactions, year, monthIndex]);
}

export function useBalance() {
  const transactions = useFinanceStore((state) => state.transactions);
  return useMemo(() => balanceOf(transactions), [transactions]);
}

export function useMonthlyStats(year: number, monthIndex: number) {
  const transactions = useFinanceStore((state) => state.transactions);
  return useMemo(() => monthlyStats(transactions, year, monthIndex), [transactions, year, monthIndex]);
}

export function useCategoryBreakdown(year: number, monthIndex: number) {
  const transactions = useFinanceStore((state) => state.transactions);
  const categories = useFinanceStore((state) => state.categories);
  return useMemo(
    () => categoryBreakdown(transactions, categories, year, monthIndex, "expense"),
    [transactions, categories, year, monthIndex],
  );
}

export function useIncomeCategoryBreakdown(year: number, monthIndex: number) {
  const transactions = useFinanceStore((state) => state.transactions);
  const categories = useFinanceStore((state) => state.categories);
  return useMemo(
    () => categoryBreakdown(transactions, categories, year, monthIndex, "income"),
    [transactions, categories, year, monthIndex],
  );
}

export function useMonthlyTrend(months: number) {
  const transactions = useFinanceStore((state) => state.transactions);
  return useMemo(() => monthlyTrend(transactions, months), [transactions, months]);
}
