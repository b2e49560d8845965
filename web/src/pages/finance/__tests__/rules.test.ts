import { describe, expect, it } from "vitest";
import { DefaultFinanceCategories, type Transaction } from "../model";
import { balanceOf, categoryBreakdown, latestTransactions, monthlyStats, monthlyTrend } from "../rules";

let seq = 0;
function tx(amount: number, type: Transaction["type"], categoryId: string, date: Date, description = ""): Transaction {
  seq += 1;
  return { id: `t${seq}`, amount, type, categoryId, description, date: date.toISOString(), createdAt: "", updatedAt: "" };
}

const december = (day: number) => new Date(2026, 11, day, 12);

describe("balance and monthly totals", () => {
  it("counts all time in the balance and only the month in its totals", () => {
    const transactions = [
      tx(12.5, "expense", "food", december(3)),
      tx(100, "income", "salary", december(4)),
      tx(40, "expense", "bills", new Date(2026, 10, 30, 12)),
    ];
    expect(balanceOf(transactions)).toBe(47.5);
    expect(monthlyStats(transactions, 2026, 11)).toEqual({ income: 100, expenses: 12.5, net: 87.5 });
  });

  it("keeps an amount with more than two decimals as typed", () => {
    expect(balanceOf([tx(0.125, "income", "salary", december(1))])).toBe(0.125);
  });
});

describe("category breakdown", () => {
  it.each([
    {
      name: "three equal expenses show 33% each",
      rows: [tx(1, "expense", "food", december(1)), tx(1, "expense", "transport", december(2)), tx(1, "expense", "bills", december(3))],
      type: "expense" as const,
      expected: ["food:Food & Dining:1:33", "transport:Transport:1:33", "bills:Bills & Utilities:1:33"],
    },
    {
      name: "groups sum per category and sort by total, largest first",
      rows: [tx(5, "expense", "food", december(1)), tx(20, "expense", "bills", december(2)), tx(5, "expense", "food", december(3))],
      type: "expense" as const,
      expected: ["bills:Bills & Utilities:20:67", "food:Food & Dining:10:33"],
    },
    {
      name: "an unknown expense category shows as Unknown in the neutral colour",
      rows: [tx(30, "expense", "gone", december(1)), tx(10, "expense", "food", december(2))],
      type: "expense" as const,
      expected: ["gone:Unknown:30:75", "food:Food & Dining:10:25"],
    },
    {
      name: "income leaves expenses and other months out",
      rows: [
        tx(10, "expense", "food", december(1)),
        tx(50, "income", "removed", december(2)),
        tx(70, "income", "salary", new Date(2026, 10, 2)),
      ],
      type: "income" as const,
      expected: ["removed:Unknown:50:100"],
    },
    {
      name: "a month without transactions of the type is empty",
      rows: [tx(10, "income", "salary", december(1))],
      type: "expense" as const,
      expected: [],
    },
  ])("$name", ({ rows, type, expected }) => {
    const breakdown = categoryBreakdown(rows, DefaultFinanceCategories, 2026, 11, type);
    expect(breakdown.map((s) => `${s.category.id}:${s.category.name}:${s.total}:${s.percentage}`)).toEqual(expected);
  });

  it("colours unknown categories by type", () => {
    const rows = [tx(1, "expense", "x", december(1)), tx(1, "income", "y", december(1))];
    expect(categoryBreakdown(rows, [], 2026, 11, "expense")[0].category).toMatchObject({
      color: "#6b7280",
      icon: "other",
      type: "expense",
    });
    expect(categoryBreakdown(rows, [], 2026, 11, "income")[0].category).toMatchObject({ color: "#64748b", icon: "other", type: "income" });
  });
});

describe("monthly trend", () => {
  it("has six months ending with the current one, across a year boundary, empty months included", () => {
    const now = new Date(2027, 1, 10);
    const rows = [
      tx(100, "income", "salary", new Date(2026, 8, 15)),
      tx(20, "expense", "food", new Date(2026, 11, 31, 23)),
      tx(5, "expense", "food", new Date(2027, 1, 1)),
    ];
    expect(monthlyTrend(rows, 6, now)).toEqual([
      { month: "8", year: 2026, monthIdx: 8, income: 100, expenses: 0 },
      { month: "9", year: 2026, monthIdx: 9, income: 0, expenses: 0 },
      { month: "10", year: 2026, monthIdx: 10, income: 0, expenses: 0 },
      { month: "11", year: 2026, monthIdx: 11, income: 0, expenses: 20 },
      { month: "0", year: 2027, monthIdx: 0, income: 0, expenses: 0 },
      { month: "1", year: 2027, monthIdx: 1, income: 0, expenses: 5 },
    ]);
  });
});

describe("recent transactions", () => {
  it("lists only the latest ten by date; one entered today but dated last year stays out", () => {
    const rows = Array.from({ length: 10 }, (_, day) => tx(1, "expense", "food", december(day + 1), `dec ${day + 1}`));
    rows.splice(3, 0, tx(1, "expense", "food", new Date(2025, 5, 1), "last year"));
    const latest = latestTransactions(rows, 10);
    expect(latest.map((t) => t.description)).toEqual(Array.from({ length: 10 }, (_, i) => `dec ${10 - i}`));
  });

  it("keeps equal dates in store order", () => {
    const same = december(5);
    const rows = [
      tx(1, "expense", "food", same, "first"),
      tx(1, "expense", "food", same, "second"),
      tx(1, "expense", "food", december(6), "later"),
    ];
    expect(latestTransactions(rows, 10).map((t) => t.description)).toEqual(["later", "first", "second"]);
  });
});
