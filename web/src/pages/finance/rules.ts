import type { FinanceCategory, Transaction, TransactionType } from "./model";

// Records never change in place (every change makes a new one), so each record's local month is read once.
const monthCache = new WeakMap<Transaction, { year: number; month: number; time: number }>();

function localMonthOf(transaction: Transaction) {
  let cached = monthCache.get(transaction);
  if (!cached) {
    const date = new Date(transaction.date);
    cached = { year: date.getFullYear(), month: date.getMonth(), time: date.getTime() };
    monthCache.set(transaction, cached);
  }
  return cached;
}

/** Whether the transaction's date falls in that local month (month index 0 to 11). */
export function inMonth(transaction: Transaction, year: number, monthIndex: number): boolean {
  const { year: y, month } = localMonthOf(transaction);
  return y === year && month === monthIndex;
}

export function monthlyTransactions(transactions: readonly Transaction[], year: number, monthIndex: number): Transaction[] {
  return transactions.filter((transaction) => inMonth(transaction, year, monthIndex));
}

/** Income minus everything else, over all time. */
export function balanceOf(transactions: readonly Transaction[]): number {
  let balance = 0;
  for (const transaction of transactions) balance += transaction.type === "income" ? transaction.amount : -transaction.amount;
  return balance;
}

export interface MonthlyStats {
  income: number;
  expenses: number;
  net: number;
}

export function monthlyStats(transactions: readonly Transaction[], year: number, monthIndex: number): MonthlyStats {
  let income = 0;
  let expenses = 0;
  for (const transaction of transactions) {
    if (!inMonth(transaction, year, monthIndex)) continue;
    if (transaction.type === "income") income += transaction.amount;
    else expenses += transaction.amount;
  }
  return { income, expenses, net: income - expenses };
}

export interface CategoryShare {
  category: FinanceCategory;
  total: number;
  percentage: number;
}

/** A month's transactions of one type grouped by category, largest total first; empty when they sum to 0. */
export function categoryBreakdown(
  transactions: readonly Transaction[],
  categories: readonly FinanceCategory[],
  year: number,
  monthIndex: number,
  type: TransactionType,
): CategoryShare[] {
  const totals = new Map<string, number>();
  let sum = 0;
  for (const transaction of transactions) {
    if (transaction.type !== type || !inMonth(transaction, year, monthIndex)) continue;
    sum += transaction.amount;
    totals.set(transaction.categoryId, (totals.get(transaction.categoryId) ?? 0) + transaction.amount);
  }
  if (sum === 0) return [];
  const shares = [...totals].map(([categoryId, total]) => ({
    category: categories.find((category) => category.id === categoryId) ?? unknownCategory(categoryId, type),
    total,
    percentage: Math.round((total * 100) / sum),
  }));
  // Array.prototype.sort is stable, so equal totals keep their first-seen order.
  return shares.sort((a, b) => b.total - a.total);
}

export function unknownCategory(id: string, type: TransactionType): FinanceCategory {
  return { id, name: "Unknown", icon: "other", type, color: type === "expense" ? "#6b7280" : "#64748b" };
}

export interface TrendPoint {
  month: string;
  year: number;
  monthIdx: number;
  income: number;
  expenses: number;
}

/** One point per month for the last `months` months ending with the current one, oldest first. */
export function monthlyTrend(transactions: readonly Transaction[], months: number, now: Date = new Date()): TrendPoint[] {
  const points: TrendPoint[] = [];
  const index = new Map<string, TrendPoint>();
  for (let offset = months - 1; offset >= 0; offset--) {
    const month = new Date(now.getFullYear(), now.getMonth() - offset, 1);
    const point = { month: String(month.getMonth()), year: month.getFullYear(), monthIdx: month.getMonth(), income: 0, expenses: 0 };
    points.push(point);
    index.set(`${point.year}-${point.monthIdx}`, point);
  }
  for (const transaction of transactions) {
    const { year, month } = localMonthOf(transaction);
    const point = index.get(`${year}-${month}`);
    if (!point) continue;
    if (transaction.type === "income") point.income += transaction.amount;
    else point.expenses += transaction.amount;
  }
  return points;
}

/** The latest transactions by date, at most `limit`. */
export function latestTransactions(transactions: readonly Transaction[], limit: number): Transaction[] {
  if (limit <= 0) return [];
  // A bounded selection keeps a log of thousands cheap: only `limit` items are ever sorted.
  const picked: { transaction: Transaction; time: number; index: number }[] = [];
  transactions.forEach((transaction, index) => {
    const { time } = localMonthOf(transaction);
    const item = { transaction, time: Number.isNaN(time) ? -Infinity : time, index };
    if (picked.length === limit && !later(item, picked[picked.length - 1])) return;
    let at = picked.length;
    while (at > 0 && later(item, picked[at - 1])) at--;
    picked.splice(at, 0, item);
    if (picked.length > limit) picked.pop();
  });
  return picked.map((item) => item.transaction);
}

/** Later date first; equal dates keep store order. */
function later(a: { time: number; index: number }, b: { time: number; index: number }): boolean {
  return a.time > b.time || (a.time === b.time && a.index < b.index);
}
