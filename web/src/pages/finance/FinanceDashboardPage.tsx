import { memo, useState } from "react";
import { Bar, BarChart, CartesianGrid, Cell, Legend, Pie, PieChart, XAxis, YAxis } from "recharts";
import { ArrowDownIcon, ArrowUpIcon, CalendarIcon, PlusIcon, Trash2Icon } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { Calendar } from "@/shell/ui/calendar";
import { ChartContainer, ChartTooltip } from "@/shell/ui/chart";
import { cn } from "@/shell/ui/cn";
import { Input } from "@/shell/ui/input";
import { Label } from "@/shell/ui/label";
import { Popover, PopoverContent, PopoverTrigger } from "@/shell/ui/popover";
import { Sheet, SheetContent, SheetHeader, SheetTitle, SheetDescription } from "@/shell/ui/sheet";
import { PageHeader } from "../shared/page-header";
import { localMidnightIso } from "../shared/records";
import { PageToastOutlet } from "../shared/toast-outlet";
import { UNKNOWN_CATEGORY_COLOR, type Transaction, type TransactionType } from "./model";
import { latestTransactions, type CategoryShare } from "./rules";
import { useBalance, useCategoryBreakdown, useFinanceStore, useIncomeCategoryBreakdown, useMonthlyStats, useMonthlyTrend } from "./store";
import { routedPage } from "../shared/routed-page";

// The charting library writes its own grey into each label's style; the theme's muted text
// colour reads in both themes.
const AXIS_TICK = { fill: "var(--muted-foreground)" };

function useCurrentMonth() {
  const now = new Date();
  return { year: now.getFullYear(), monthIndex: now.getMonth() };
}

function BalanceCard() {
  const { t, formatCurrency } = useI18n();
  const { year, monthIndex } = useCurrentMonth();
  const balance = useBalance();
  const stats = useMonthlyStats(year, monthIndex);
  return (
    <section data-slot="balance-card" className="animate-in rounded-3xl border bg-card p-5 fade-in slide-in-from-bottom-2">
      <p className="text-xs font-medium tracking-wide text-muted-foreground uppercase">{t("finance.balance")}</p>
      <p data-slot="balance" className="text-3xl font-bold tabular-nums">
        {formatCurrency(balance)}
      </p>
      <div className="mt-4 grid grid-cols-2 gap-3">
        <div className="flex items-center gap-2">
          <span className="flex size-8 items-center justify-center rounded-full bg-primary/10 text-primary">
            <ArrowUpIcon className="size-4" aria-hidden />
          </span>
          <div>
            <p className="text-xs text-muted-foreground">{t("finance.income")}</p>
            <p data-slot="month-income" className="font-semibold text-primary tabular-nums">
              {formatCurrency(stats.income)}
            </p>
          </div>
        </div>
        <div className="flex items-center gap-2">
          <span className="flex size-8 items-center justify-center rounded-full bg-destructive/10 text-destructive">
            <ArrowDownIcon className="size-4" aria-hidden />
          </span>
          <div>
            <p className="text-xs text-muted-foreground">{t("finance.expenses")}</p>
            <p data-slot="month-expenses" className="font-semibold text-destructive tabular-nums">
              {formatCurrency(stats.expenses)}
            </p>
          </div>
        </div>
      </div>
    </section>
  );
}

function CategoryBreakdownChart({ breakdown, type }: { breakdown: CategoryShare[]; type: TransactionType }) {
  const { t, formatCurrency } = useI18n();
  if (breakdown.length === 0) {
    return (
      <p className="py-6 text-center text-sm text-muted-foreground">
        {t(type === "expense" ? "finance.noExpensesMonth" : "finance.noIncomeMonth")}
      </p>
    );
  }
  const total = breakdown.reduce((sum, share) => sum + share.total, 0);
  // Two categories can share a name (every removed one is "Unknown"): the id tells them apart.
  const data = breakdown.map((share) => ({
    id: share.category.id,
    name: share.category.name,
    value: share.total,
    fill: share.category.color,
  }));
  return (
    <div className="flex flex-col items-center gap-3">
      <ChartContainer config={{}} className="h-[180px] w-full shrink-0">
        <PieChart>
          <ChartTooltip
            content={({ active, payload }) =>
              active && payload?.[0] ? (
                <div className="rounded-lg border bg-background px-2 py-1 text-xs shadow">{formatCurrency(Number(payload[0].value))}</div>
              ) : null
            }
          />
          <Pie
            data={data}
            dataKey="value"
            nameKey="name"
            innerRadius={45}
            outerRadius={80}
            paddingAngle={2}
            stroke="none"
            isAnimationActive={false}
          >
            {data.map((entry) => (
              <Cell key={entry.id} fill={entry.fill} />
            ))}
          </Pie>
        </PieChart>
      </ChartContainer>
      <ul data-slot="breakdown-legend" className="flex flex-wrap justify-center gap-x-3 gap-y-1 text-xs">
        {breakdown.map((share) => (
          <li key={share.category.id} className="flex items-center gap-1">
            <span className="size-2 rounded-full" style={{ background: share.category.color }} />
            {share.category.name} {share.percentage}%
          </li>
        ))}
      </ul>
      <p className={cn("text-center text-sm font-medium", type === "expense" ? "text-destructive" : "text-primary")}>
        Total: {formatCurrency(total)}
      </p>
    </div>
  );
}

function monthAxisTick(value: number): string {
  return value >= 1000 ? `$${Math.round(value / 1000)}k` : `$${value}`;
}

function MonthlyTrendChart() {
  const { t, formatDate, formatCurrency } = useI18n();
  const trend = useMonthlyTrend(6);
  if (!trend.some((point) => point.income > 0 || point.expenses > 0)) {
    return <p className="py-6 text-center text-sm text-muted-foreground">{t("finance.addToSeeTrends")}</p>;
  }
  const config = {
    income: { label: t("finance.income"), color: "var(--primary)" },
    expenses: { label: t("finance.expenses"), color: "var(--destructive)" },
  };
  return (
    <ChartContainer config={config} className="aspect-auto h-[220px] w-full">
      <BarChart data={trend} margin={{ left: 0, right: 4, top: 4, bottom: 4 }}>
        <CartesianGrid vertical={false} strokeDasharray="3 3" />
        <XAxis
          dataKey="monthIdx"
          tickLine={false}
          tick={AXIS_TICK}
          axisLine={false}
          fontSize={11}
          tickFormatter={(monthIdx: number, index: number) =>
            formatDate(new Date(trend[index]?.year ?? 2000, monthIdx, 1), { month: "short" })
          }
        />
        <YAxis width={45} tickLine={false} tick={AXIS_TICK} axisLine={false} fontSize={11} tickFormatter={monthAxisTick} />
        <ChartTooltip
          content={({ active, payload }) =>
            active && payload?.length ? (
              <div className="rounded-lg border bg-background px-2 py-1 text-xs shadow">
                {payload.map((item) => (
                  <p key={String(item.dataKey)}>
                    {config[item.dataKey as "income" | "expenses"].label}: {formatCurrency(Number(item.value))}
                  </p>
                ))}
              </div>
            ) : null
          }
        />
        <Legend formatter={(value: string) => config[value as "income" | "expenses"]?.label ?? value} />
        <Bar dataKey="income" fill="var(--color-income)" barSize={16} radius={[4, 4, 0, 0]} isAnimationActive={false} />
        <Bar dataKey="expenses" fill="var(--color-expenses)" barSize={16} radius={[4, 4, 0, 0]} isAnimationActive={false} />
      </BarChart>
    </ChartContainer>
  );
}

const TransactionRow = memo(function TransactionRow({ transaction }: { transaction: Transaction }) {
  const { t, formatDate, formatCurrency } = useI18n();
  const category = useFinanceStore((state) => state.categories.find((candidate) => candidate.id === transaction.categoryId));
  const deleteTransaction = useFinanceStore((state) => state.deleteTransaction);
  const income = transaction.type === "income";
  return (
    <li data-slot="transaction-row" className="group flex items-center gap-3 py-2">
      <span className="size-2.5 shrink-0 rounded-full" style={{ background: category?.color ?? UNKNOWN_CATEGORY_COLOR }} />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium">{transaction.description || category?.name || "Transaction"}</p>
        <p className="text-xs text-muted-foreground">
          {category?.name ?? ""} · {formatDate(transaction.date, { month: "short", day: "numeric", year: "numeric" })}
        </p>
      </div>
      <span className={cn("text-sm font-semibold tabular-nums", income ? "text-primary" : "text-destructive")}>
        {income ? "+" : "-"}
        {formatCurrency(transaction.amount)}
      </span>
      <Button
        type="button"
        variant="ghost"
        size="icon-xs"
        aria-label={t("common.delete")}
        className="opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
        onClick={() => deleteTransaction(transaction.id)}
      >
        <Trash2Icon />
      </Button>
    </li>
  );
});

function TransactionList({ transactions, limit }: { transactions: readonly Transaction[]; limit: number }) {
  const { t } = useI18n();
  const shown = latestTransactions(transactions, limit);
  if (shown.length === 0) {
    return (
      <div className="py-6 text-center">
        <p className="text-sm font-medium">{t("finance.noTransactions")}</p>
        <p className="text-xs text-muted-foreground">{t("finance.addFirst")}</p>
      </div>
    );
  }
  return (
    <ul data-slot="transaction-list" className="divide-y">
      {shown.map((transaction) => (
        <TransactionRow key={transaction.id} transaction={transaction} />
      ))}
    </ul>
  );
}

interface TransactionForm {
  type: TransactionType;
  amount: string;
  categoryId: string | null;
  description: string;
  date: Date;
}

const startingForm = (): TransactionForm => ({ type: "expense", amount: "", categoryId: null, description: "", date: new Date() });

function AddTransactionSheet({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t, formatDate } = useI18n();
  const categories = useFinanceStore((state) => state.categories);
  const addTransaction = useFinanceStore((state) => state.addTransaction);
  const [form, setForm] = useState(startingForm);
  const [dateOpen, setDateOpen] = useState(false);
  const amount = Number.parseFloat(form.amount);
  const canSave = Number.isFinite(amount) && amount > 0 && form.categoryId !== null;

  const close = (next: boolean) => {
    if (!next) setForm(startingForm());
    onOpenChange(next);
  };
  const save = () => {
    if (!canSave || form.categoryId === null) return;
    addTransaction({ amount, type: form.type, categoryId: form.categoryId, description: form.description, date: form.date.toISOString() });
    close(false);
  };

  return (
    <Sheet open={open} onOpenChange={close}>
      <SheetContent side="bottom" className="max-h-[90vh] overflow-y-auto rounded-t-3xl">
        <SheetHeader>
          <SheetTitle>{t("finance.addTransaction")}</SheetTitle>
          <SheetDescription className="sr-only">{t("finance.addTransaction")}</SheetDescription>
        </SheetHeader>
        <form
          className="flex flex-col gap-4 px-4 pb-4"
          onSubmit={(event) => {
            event.preventDefault();
            save();
          }}
        >
          <div
            role="radiogroup"
            aria-label={`${t("finance.expense")} / ${t("finance.income")}`}
            className="grid grid-cols-2 rounded-full bg-muted p-1"
          >
            {(["expense", "income"] as const).map((type) => (
              <button
                key={type}
                type="button"
                role="radio"
                aria-checked={form.type === type}
                onClick={() => setForm((current) => (current.type === type ? current : { ...current, type, categoryId: null }))}
                className={cn("rounded-full py-1.5 text-sm font-medium", form.type === type && "bg-background shadow")}
              >
                {t(type === "expense" ? "finance.expense" : "finance.income")}
              </button>
            ))}
          </div>
          <div className="flex flex-col gap-1.5">
            <Label htmlFor="transaction-amount">{t("finance.amount")}</Label>
            <div className="relative">
              <span className="absolute top-1/2 left-3 -translate-y-1/2 text-lg text-muted-foreground">$</span>
              <Input
                id="transaction-amount"
                type="number"
                min={0}
                step={0.01}
                placeholder="0.00"
                inputMode="decimal"
                value={form.amount}
                onChange={(event) => {
                  const text = event.currentTarget.value;
                  setForm((current) => ({ ...current, amount: text }));
                }}
                className="h-12 pl-7 text-2xl tabular-nums"
              />
            </div>
          </div>
          <div className="flex flex-col gap-1.5">
            <span className="text-sm font-medium">{t("finance.category")}</span>
            <div className="flex flex-wrap gap-2">
              {categories
                .filter((category) => category.type === form.type)
                .map((category) => (
                  <button
                    key={category.id}
                    type="button"
                    aria-pressed={form.categoryId === category.id}
                    onClick={() => setForm((current) => ({ ...current, categoryId: category.id }))}
                    className={cn(
                      "flex items-center gap-1.5 rounded-full border px-3 py-1 text-sm",
                      form.categoryId === category.id && "border-foreground bg-muted",
                    )}
                  >
                    <span className="size-2 rounded-full" style={{ background: category.color }} />
                    {category.name}
                  </button>
                ))}
            </div>
          </div>
          <div className="flex flex-col gap-1.5">
            <Label htmlFor="transaction-description">{t("finance.description")}</Label>
            <Input
              id="transaction-description"
              placeholder={t("finance.descriptionPlaceholder")}
              value={form.description}
              onChange={(event) => {
                const text = event.currentTarget.value;
                setForm((current) => ({ ...current, description: text }));
              }}
            />
          </div>
          <div className="flex flex-col gap-1.5">
            <span className="text-sm font-medium">{t("finance.date")}</span>
            <Popover open={dateOpen} onOpenChange={setDateOpen}>
              <PopoverTrigger asChild>
                <Button type="button" variant="outline" className="justify-start">
                  <CalendarIcon /> {formatDate(form.date, { month: "long", day: "numeric", year: "numeric" })}
                </Button>
              </PopoverTrigger>
              <PopoverContent className="w-auto p-0" align="start">
                <Calendar
                  mode="single"
                  selected={form.date}
                  defaultMonth={form.date}
                  autoFocus
                  onSelect={(day) => {
                    if (day) setForm((current) => ({ ...current, date: new Date(localMidnightIso(day)) }));
                    setDateOpen(false);
                  }}
                />
              </PopoverContent>
            </Popover>
          </div>
          <Button type="submit" className="w-full" disabled={!canSave}>
            {t("finance.saveTransaction")}
          </Button>
        </form>
      </SheetContent>
    </Sheet>
  );
}

function Breakdowns() {
  const { t } = useI18n();
  const { year, monthIndex } = useCurrentMonth();
  const expenses = useCategoryBreakdown(year, monthIndex);
  const income = useIncomeCategoryBreakdown(year, monthIndex);
  return (
    <div className="grid animate-in grid-cols-2 gap-3 fade-in slide-in-from-bottom-2">
      <section data-slot="expense-breakdown" className="rounded-2xl border bg-card p-4">
        <h2 className="mb-2 text-sm font-semibold">{t("finance.expenses")}</h2>
        <CategoryBreakdownChart breakdown={expenses} type="expense" />
      </section>
      <section data-slot="income-breakdown" className="rounded-2xl border bg-card p-4">
        <h2 className="mb-2 text-sm font-semibold">{t("finance.income")}</h2>
        <CategoryBreakdownChart breakdown={income} type="income" />
      </section>
    </div>
  );
}

export function FinanceDashboardPage() {
  const { t } = useI18n();
  const transactions = useFinanceStore((state) => state.transactions);
  const [adding, setAdding] = useState(false);
  return (
    <div data-slot="finance-dashboard-page" className="flex h-full min-h-0 flex-col">
      <PageHeader
        title={t("finance.title")}
        backTo="/"
        actions={
          <Button type="button" size="icon" className="rounded-full" onClick={() => setAdding(true)}>
            <PlusIcon />
            <span className="sr-only">{t("finance.addTransaction")}</span>
          </Button>
        }
      />
      <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-4 pb-6">
        <BalanceCard />
        <Breakdowns />
        <section className="animate-in rounded-2xl border bg-card p-4 fade-in slide-in-from-bottom-2">
          <h2 className="mb-2 text-sm font-semibold">{t("finance.monthlyTrend")}</h2>
          <MonthlyTrendChart />
        </section>
        <section className="animate-in rounded-2xl border bg-card p-4 fade-in slide-in-from-bottom-2">
          <h2 className="mb-2 text-sm font-semibold">{t("finance.recentTransactions")}</h2>
          <TransactionList transactions={transactions} limit={10} />
        </section>
      </div>
      <AddTransactionSheet open={adding} onOpenChange={setAdding} />
      <PageToastOutlet />
    </div>
  );
}

/** The page as the application's routes load it. */
export default routedPage(FinanceDashboardPage, "FinanceDashboardPage");
