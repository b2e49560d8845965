import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import type { ComponentProps, ReactNode } from "react";
import { ChartContainer, ChartLegendContent, ChartTooltipContent, type ChartConfig } from "../chart";

// Without layout the page has no size to measure, so the sizing wrapper renders its child as is.
vi.mock("recharts", async (importOriginal) => ({
  ...(await importOriginal<typeof import("recharts")>()),
  ResponsiveContainer: ({ children }: { children: ReactNode }) => <>{children}</>,
}));

const config = {
  income: { label: "Income", theme: { light: "green", dark: "lime" } },
  expenses: { label: "Expenses", color: "var(--chart-1)" },
} satisfies ChartConfig;

const payload = [
  { name: "income", dataKey: "income", value: 1200, color: "green", payload: { month: "Jan" } },
  { name: "expenses", dataKey: "expenses", value: 800, color: "red", payload: { month: "Jan" } },
];

function inChart(node: ReactNode) {
  return render(
    <ChartContainer config={config}>
      <>{node}</>
    </ChartContainer>,
  );
}

const tooltip = (props: ComponentProps<typeof ChartTooltipContent>) => inChart(<ChartTooltipContent {...props} />);

afterEach(() => document.documentElement.classList.remove("dark", "light"));

describe("ChartContainer", () => {
  it("publishes each series colour for the active theme and follows a switch to dark", async () => {
    document.documentElement.classList.add("light");
    const { container } = inChart(null);
    const chart = container.querySelector<HTMLElement>("[data-slot=chart]")!;
    expect(chart.style.getPropertyValue("--color-income")).toBe("green");
    expect(chart.style.getPropertyValue("--color-expenses")).toBe("var(--chart-1)");

    await act(async () => {
      document.documentElement.classList.replace("light", "dark");
    });
    expect(chart.style.getPropertyValue("--color-income")).toBe("lime");
    expect(chart.style.getPropertyValue("--color-expenses")).toBe("var(--chart-1)");
  });
});

describe("the tooltip body", () => {
  it("shows the heading and one row per series with its configured label and value", () => {
    tooltip({ active: true, payload, label: "Jan" });
    expect(screen.getByText("Jan")).toBeInTheDocument();
    expect(screen.getByText("Income")).toBeInTheDocument();
    expect(screen.getByText("1,200")).toBeInTheDocument();
    expect(screen.getByText("Expenses")).toBeInTheDocument();
  });

  describe("with options", () => {
    it("hides its heading", () => {
      tooltip({ active: true, payload, label: "Jan", hideLabel: true });
      expect(screen.queryByText("Jan")).not.toBeInTheDocument();
      expect(screen.getByText("Income")).toBeInTheDocument();
    });

    it("formats its heading", () => {
      tooltip({ active: true, payload, label: "Jan", labelFormatter: (label) => `Month of ${label}` });
      expect(screen.getByText("Month of Jan")).toBeInTheDocument();
    });

    it("lets a value formatter replace each row", () => {
      tooltip({ active: true, payload, formatter: (value, name) => `${name}=${value}` });
      expect(screen.getByText("income=1200")).toBeInTheDocument();
      expect(screen.getByText("expenses=800")).toBeInTheDocument();
      expect(screen.queryByText("Income")).not.toBeInTheDocument();
    });

    it("takes the row labels from another field through the name key", () => {
      const perMonth = [{ name: "x", dataKey: "value", value: 5, payload: { series: "expenses" } }];
      tooltip({ active: true, payload: perMonth, nameKey: "series" });
      expect(screen.getByText("Expenses")).toBeInTheDocument();
    });
  });

  it("shows nothing while inactive", () => {
    const { container } = tooltip({ active: false, payload });
    expect(container.querySelector("[data-slot=chart-tooltip]")).toBeNull();
  });
});

describe("the legend body", () => {
  it("shows a colour square and the configured label per series", () => {
    inChart(<ChartLegendContent payload={payload.map(({ dataKey, color }) => ({ dataKey, color }))} />);
    expect(screen.getByText("Income")).toBeInTheDocument();
    expect(screen.getByText("Expenses")).toBeInTheDocument();
  });
});
