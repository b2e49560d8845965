import { useEffect, useState, type KeyboardEvent } from "react";
import { Area, AreaChart, XAxis, YAxis } from "recharts";
import { DropletIcon, FlameIcon, FootprintsIcon, MinusIcon, MoonIcon, PlusIcon, ScaleIcon, type LucideIcon } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { ChartContainer, ChartTooltip } from "@/shell/ui/chart";
import { cn } from "@/shell/ui/cn";
import { Input } from "@/shell/ui/input";
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from "@/shell/ui/sheet";
import { PageHeader } from "../shared/page-header";
import { dayKey } from "../shared/records";
import { PageToastOutlet } from "../shared/toast-outlet";
import { HEALTH_METRICS, HealthMetricInfo, type HealthMetric } from "./model";
import { goalProgress, metricsFromFields, stepField } from "./rules";
import { useHealthStore, useMetricHistory } from "./store";
import { routedPage } from "../shared/routed-page";

// The charting library writes its own grey into each label's style; the theme's muted text
// colour reads in both themes.
const AXIS_TICK = { fill: "var(--muted-foreground)" };

const METRIC_ICONS: Record<HealthMetric, LucideIcon> = {
  weight: ScaleIcon,
  sleep: MoonIcon,
  water: DropletIcon,
  steps: FootprintsIcon,
  calories: FlameIcon,
};

const RING_RADIUS = 18;
const RING_LENGTH = 2 * Math.PI * RING_RADIUS;

/** Today's entry; every drawing of the page makes sure the day has one. */
function useTodayEntry() {
  const key = dayKey(new Date());
  const today = useHealthStore((state) => state.entries.find((entry) => entry.date === key));
  const getTodayEntry = useHealthStore((state) => state.getTodayEntry);
  useEffect(() => {
    getTodayEntry();
  });
  return today;
}

function MetricCard({
  metric,
  value,
  onOpen,
  className,
}: {
  metric: HealthMetric;
  value: number | undefined;
  onOpen: (metric: HealthMetric) => void;
  className?: string;
}) {
  const { t, formatNumber } = useI18n();
  const goal = useHealthStore((state) => state.goals.find((candidate) => candidate.metric === metric));
  const info = HealthMetricInfo[metric];
  const fraction = goalProgress(value, goal);
  const Icon = METRIC_ICONS[metric];
  // Shown at the precision it is kept at: weight with one decimal, sleep with its half hours
  // (7.5 stays 7.5, 7 stays 7), the counts whole.
  const digits = metric === "weight" ? { min: 1, max: 1 } : metric === "sleep" ? { min: 0, max: 1 } : { min: 0, max: 0 };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen(metric);
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      data-slot="metric-card"
      data-metric={metric}
      onClick={() => onOpen(metric)}
      onKeyDown={onKeyDown}
      className={cn(
        "flex animate-in flex-col gap-3 rounded-2xl border bg-card p-4 text-left fade-in slide-in-from-bottom-2 focus-visible:ring-[3px] focus-visible:ring-ring focus-visible:outline-none",
        className,
      )}
    >
      <div className="flex items-start justify-between">
        <span className="flex size-9 items-center justify-center rounded-xl bg-muted" style={{ color: info.color }}>
          <Icon className="size-4" aria-hidden />
        </span>
        <svg width={44} height={44} viewBox="0 0 44 44" role="img" aria-label={`${Math.round(fraction * 100)}%`}>
          <circle cx={22} cy={22} r={RING_RADIUS} fill="none" strokeWidth={3} className="stroke-muted" />
          <circle
            cx={22}
            cy={22}
            r={RING_RADIUS}
            fill="none"
            stroke={info.color}
            strokeWidth={3}
            strokeLinecap="round"
            strokeDasharray={RING_LENGTH}
            strokeDashoffset={RING_LENGTH * (1 - fraction)}
            transform="rotate(-90 22 22)"
            style={{ transition: "stroke-dashoffset 500ms" }}
          />
          <text x={22} y={22} textAnchor="middle" dominantBaseline="central" fontSize={9} className="fill-foreground">
            {Math.round(fraction * 100)}%
          </text>
        </svg>
      </div>
      <div>
        <p className="text-sm text-muted-foreground">{t(`health.${metric}`)}</p>
        <p data-slot="metric-value" className="text-xl font-semibold">
          {value === undefined ? (
            <span className="text-muted-foreground">--</span>
          ) : (
            <>
              {formatNumber(value, { minimumFractionDigits: digits.min, maximumFractionDigits: digits.max })}{" "}
              <span className="text-sm font-normal text-muted-foreground">{info.unit}</span>
            </>
          )}
        </p>
      </div>
    </div>
  );
}

function axisTick(metric: HealthMetric, value: number): string {
  if ((metric === "steps" || metric === "calories") && value >= 1000) return `${(value / 1000).toFixed(1)}k`;
  return String(value);
}

function MetricTrendChart({ metric, days = 7 }: { metric: HealthMetric; days?: number }) {
  const { t, formatDate } = useI18n();
  const points = useMetricHistory(metric, days);
  const name = t(`health.${metric}`);
  const color = HealthMetricInfo[metric].color;
  if (!points.some((point) => point.value > 0)) {
    return (
      <div
        data-slot="metric-trend-empty"
        className="flex h-[200px] items-center justify-center rounded-2xl border bg-card p-6 text-center text-sm text-muted-foreground"
      >
        {t("health.noMetricData", { metric: name.toLowerCase() })}
      </div>
    );
  }
  const data = points.map((point) => ({ ...point, day: new Date(`${point.date}T00:00:00`) }));
  const gradientId = `health-gradient-${metric}`;
  return (
    <ChartContainer data-slot="metric-trend-chart" config={{ value: { label: name, color } }} className="aspect-auto h-[200px] w-full">
      <AreaChart data={data} margin={{ top: 8, right: 8, bottom: 0, left: -12 }}>
        <defs>
          <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor={color} stopOpacity={0.3} />
            <stop offset="100%" stopColor={color} stopOpacity={0.02} />
          </linearGradient>
        </defs>
        <XAxis
          dataKey="date"
          tickLine={false}
          tick={AXIS_TICK}
          axisLine={false}
          fontSize={11}
          dy={8}
          tickFormatter={(date: string) => formatDate(new Date(`${date}T00:00:00`), { weekday: "short" })}
        />
        <YAxis
          width={45}
          tickLine={false}
          tick={AXIS_TICK}
          axisLine={false}
          fontSize={11}
          tickFormatter={(value: number) => axisTick(metric, value)}
        />
        <ChartTooltip
          content={({ active, payload }) => {
            const point = payload?.[0]?.payload as { date: string; value: number } | undefined;
            if (!active || !point) return null;
            return (
              <div className="rounded-lg border bg-background px-2.5 py-1.5 text-xs shadow">
                <p className="font-medium">
                  {formatDate(new Date(`${point.date}T00:00:00`), { month: "short", day: "numeric", year: "numeric" })}
                </p>
                <p>
                  {name}: {point.value}
                </p>
              </div>
            );
          }}
        />
        <Area
          type="monotone"
          dataKey="value"
          stroke={color}
          strokeWidth={2}
          fill={`url(#${gradientId})`}
          dot={{ r: 3, fill: color, strokeWidth: 0 }}
          activeDot={{ r: 5, fill: color, stroke: "#fff", strokeWidth: 2 }}
        />
      </AreaChart>
    </ChartContainer>
  );
}

function HealthLogSheet({
  open,
  focus,
  onOpenChange,
}: {
  open: boolean;
  focus: HealthMetric | null;
  onOpenChange: (open: boolean) => void;
}) {
  const { t } = useI18n();
  const entries = useHealthStore((state) => state.entries);
  const [fields, setFields] = useState<Partial<Record<HealthMetric, string>>>({});

  useEffect(() => {
    if (!open) return;
    const today = useHealthStore.getState().getTodayEntry();
    const next: Partial<Record<HealthMetric, string>> = {};
    for (const metric of HEALTH_METRICS) next[metric] = today.metrics[metric] === undefined ? "" : String(today.metrics[metric]);
    setFields(next);
  }, [open, entries]);

  const order = focus ? [focus, ...HEALTH_METRICS.filter((metric) => metric !== focus)] : HEALTH_METRICS;
  const save = () => {
    const store = useHealthStore.getState();
    store.updateEntry(store.getTodayEntry().id, metricsFromFields(fields));
    onOpenChange(false);
  };

  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent side="bottom" className="rounded-t-3xl">
        <SheetHeader>
          <SheetTitle>{t("health.logToday")}</SheetTitle>
          <SheetDescription>{t("health.logDescription")}</SheetDescription>
        </SheetHeader>
        <div className="flex flex-col gap-3 px-4">
          {order.map((metric) => {
            const info = HealthMetricInfo[metric];
            const label = t(`health.${metric}`);
            const step = (direction: 1 | -1) =>
              setFields((current) => ({ ...current, [metric]: stepField(metric, current[metric] ?? "", direction) }));
            return (
              <div key={metric} data-slot="health-log-row" data-metric={metric} className="flex items-center gap-2">
                <span className="w-20 shrink-0 text-sm">{label}</span>
                <Button type="button" variant="outline" size="icon-sm" aria-label={`${label} −`} onClick={() => step(-1)}>
                  <MinusIcon />
                </Button>
                <Input
                  aria-label={label}
                  type="number"
                  inputMode="decimal"
                  step={info.step}
                  min={0}
                  placeholder="0"
                  value={fields[metric] ?? ""}
                  onChange={(event) => {
                    const text = event.currentTarget.value;
                    setFields((current) => ({ ...current, [metric]: text }));
                  }}
                  className="flex-1 text-center tabular-nums"
                />
                <Button type="button" variant="outline" size="icon-sm" aria-label={`${label} +`} onClick={() => step(1)}>
                  <PlusIcon />
                </Button>
                <span className="w-14 shrink-0 text-right text-sm text-muted-foreground">{info.unit}</span>
              </div>
            );
          })}
        </div>
        <div className="p-4">
          <Button type="button" className="w-full" onClick={save}>
            {t("common.save")}
          </Button>
        </div>
      </SheetContent>
    </Sheet>
  );
}

export function HealthDashboardPage() {
  const { t } = useI18n();
  const today = useTodayEntry();
  const [chosen, setChosen] = useState<HealthMetric>("steps");
  const [sheet, setSheet] = useState<{ open: boolean; focus: HealthMetric | null }>({ open: false, focus: null });
  const openSheet = (focus: HealthMetric | null) => setSheet({ open: true, focus });
  const metrics = today?.metrics ?? {};

  return (
    <div data-slot="health-dashboard-page" className="flex h-full min-h-0 flex-col">
      <PageHeader
        title={t("health.title")}
        backTo="/"
        actions={
          <Button type="button" size="icon" aria-label={t("health.logEntry")} onClick={() => openSheet(null)}>
            <PlusIcon />
          </Button>
        }
      />
      <div className="flex min-h-0 flex-1 flex-col gap-6 overflow-y-auto px-4 pb-6">
        <section className="flex animate-in flex-col gap-3 fade-in slide-in-from-bottom-2">
          <h2 className="text-sm font-semibold">{t("health.todaySummary")}</h2>
          <div className="grid grid-cols-2 gap-3">
            {(["weight", "sleep", "water", "steps"] as const).map((metric) => (
              <MetricCard key={metric} metric={metric} value={metrics[metric]} onOpen={openSheet} />
            ))}
            <MetricCard metric="calories" value={metrics.calories} onOpen={openSheet} className="col-span-2" />
          </div>
        </section>
        <section className="flex animate-in flex-col gap-3 fade-in slide-in-from-bottom-2">
          <h2 className="text-sm font-semibold">{t("health.weeklyTrends")}</h2>
          <div role="group" aria-label={t("health.weeklyTrends")} className="flex flex-wrap gap-2">
            {HEALTH_METRICS.map((metric) => (
              <button
                key={metric}
                type="button"
                aria-pressed={chosen === metric}
                onClick={() => setChosen(metric)}
                className={cn("rounded-full border px-3 py-1 text-sm", chosen === metric && "bg-foreground text-background")}
              >
                {t(`health.${metric}`)}
              </button>
            ))}
          </div>
          <MetricTrendChart metric={chosen} />
        </section>
        <Button type="button" className="w-full animate-in fade-in" onClick={() => openSheet(null)}>
          <PlusIcon /> {t("health.logToday")}
        </Button>
      </div>
      <HealthLogSheet open={sheet.open} focus={sheet.focus} onOpenChange={(open) => setSheet((current) => ({ ...current, open }))} />
      <PageToastOutlet />
    </div>
  );
}

/** The page as the application's routes load it. */
export default routedPage(HealthDashboardPage, "HealthDashboardPage");
