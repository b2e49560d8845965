export type TransactionType = "income" | "expense";

export interface Transaction {
  id: string;
  /** Positive US dollars, as typed. */
  amount: number;
  type: TransactionType;
  categoryId: string;
  description: string;
  /** The moment of entry, or the local midnight of the day picked, as an ISO instant. */
  date: string;
  createdAt: string;
  updatedAt: string;
}

export interface FinanceCategory {
  id: string;
  name: string;
  icon: string;
  color: string;
  type: TransactionType;
}

export interface Budget {
  categoryId: string;
  limit: number;
}

export type TransactionInput = Pick<Transaction, "amount" | "type" | "categoryId" | "description" | "date">;

export const DefaultFinanceCategories: readonly FinanceCategory[] = [
  { id: "food", name: "Food & Dining", icon: "food", color: "#f97316", type: "expense" },
  { id: "transport", name: "Transport", icon: "transport", color: "#3b82f6", type: "expense" },
  { id: "shopping", name: "Shopping", icon: "shopping", color: "#ec4899", type: "expense" },
  { id: "entertainment", name: "Entertainment", icon: "entertainment", color: "#8b5cf6", type: "expense" },
  { id: "bills", name: "Bills & Utilities", icon: "bills", color: "#ef4444", type: "expense" },
  { id: "health", name: "Health", icon: "health", color: "#10b981", type: "expense" },
  { id: "education", name: "Education", icon: "education", color: "#06b6d4", type: "expense" },
  { id: "other-expense", name: "Other", icon: "other", color: "#6b7280", type: "expense" },
  { id: "salary", name: "Salary", icon: "salary", color: "#22c55e", type: "income" },
  { id: "freelance", name: "Freelance", icon: "freelance", color: "#14b8a6", type: "income" },
  { id: "investments", name: "Investments", icon: "investments", color: "#a855f7", type: "income" },
  { id: "other-income", name: "Other Income", icon: "other", color: "#64748b", type: "income" },
];

/** The dot of a transaction whose category is not in the store. */
export const UNKNOWN_CATEGORY_COLOR = "#6b7280";
