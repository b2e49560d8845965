import {
  createContext,
  useContext,
  useId,
  useMemo,
  type ComponentProps,
  type ComponentType,
  type CSSProperties,
  type ReactNode,
} from "react";
import * as RechartsPrimitive from "recharts";
import { cn } from "./cn";
import { useAppearance } from "./use-appearance";

export type ChartConfig = Record<
  string,
  { label?: ReactNode; icon?: ComponentType } & (
    { color?: string; theme?: never } | { color?: never; theme: { light: string; dark: string } }
  )
>;

const ChartContext = createContext<{ config: ChartConfig } | null>(null);

export function useChart() {
  const context = useContext(ChartContext);
  if (!context) throw new Error("useChart must be used inside ChartContainer");
  return context;
}

/** Publishes each series colour as "--color-<key>" for the active theme, set through the style object. */
function seriesColours(config: ChartConfig, appearance: "light" | "dark"): CSSProperties {
  const style: Record<string, string> = {};
  for (const [key, entry] of Object.entries(config)) {
    const colour = entry.theme?.[appearance] ?? entry.color;
    if (colour) style[`--color-${key}`] = colour;
  }
  return style;
}

export function ChartContainer({
  id,
  className,
  children,
  config,
  style,
  ...props
}: ComponentProps<"div"> & {
  config: ChartConfig;
  children: ComponentProps<typeof RechartsPrimitive.ResponsiveContainer>["children"];
}) {
  const uniqueId = useId();
  const chartId = `chart-${id ?? uniqueId.replace(/:/g, "")}`;
  const appearance = useAppearance();
  const colours = useMemo(() => seriesColours(config, appearance), [config, appearance]);
  return (
    <ChartContext.Provider value={{ config }}>
      <div
        data-slot="chart"
        data-chart={chartId}
        style={{ ...colours, ...style }}
        className={cn(
          "flex aspect-video justify-center text-xs [&_.recharts-cartesian-axis-tick_text]:fill-muted-foreground [&_.recharts-cartesian-grid_line[stroke='#ccc']]:stroke-border/50 [&_.recharts-curve.recharts-tooltip-cursor]:stroke-border [&_.recharts-layer]:outline-hidden [&_.recharts-polar-grid_[stroke='#ccc']]:stroke-border [&_.recharts-radial-bar-background-sector]:fill-muted [&_.recharts-rectangle.recharts-tooltip-cursor]:fill-muted [&_.recharts-reference-line_[stroke='#ccc']]:stroke-border [&_.recharts-sector]:outline-hidden [&_.recharts-sector[stroke='#fff']]:stroke-transparent [&_.recharts-surface]:outline-hidden",
          className,
        )}
        {...props}
      >
        <RechartsPrimitive.ResponsiveContainer>{children}</RechartsPrimitive.ResponsiveContainer>
      </div>
    </ChartContext.Provider>
  );
}

export const ChartTooltip = RechartsPrimitive.Tooltip;
export const ChartLegend = RechartsPrimitive.Legend;

/** One row of a tooltip or legend as the chart library hands it over. */
export interface ChartPayloadItem {
  name?: string | number;
  value?: unknown;
  dataKey?: string | number | ((entry: unknown) => unknown);
  color?: string;
  fill?: string;
  payload?: Record<string, unknown>;
}

function configEntryFor(config: ChartConfig, item: ChartPayloadItem, key: string) {
  const data = item.payload;
  let configKey = key;
  if (typeof (item as Record<string, unknown>)[key] === "string") configKey = (item as Record<string, string>)[key];
  else if (data && typeof data[key] === "string") configKey = data[key];
  return config[configKey] ?? config[key];
}

export interface ChartTooltipContentProps extends Omit<ComponentProps<"div">, "content"> {
  active?: boolean;
  payload?: readonly ChartPayloadItem[];
  label?: ReactNode;
  hideLabel?: boolean;
  hideIndicator?: boolean;
  indicator?: "line" | "dot" | "dashed";
  nameKey?: string;
  labelKey?: string;
  color?: string;
  labelFormatter?: (label: ReactNode, payload: readonly ChartPayloadItem[]) => ReactNode;
  formatter?: (value: unknown, name: string | number | undefined, item: ChartPayloadItem, index: number) => ReactNode;
}

export function ChartTooltipContent({
  active,
  payload,
  className,
  indicator = "dot",
  hideLabel = false,
  hideIndicator = false,
  label,
  labelFormatter,
  formatter,
  color,
  nameKey,
  labelKey,
}: ChartTooltipContentProps) {
  const { config } = useChart();
  if (!active || !payload?.length) return null;

  const first = payload[0];
  const headingEntry = labelKey ? configEntryFor(config, first, labelKey) : undefined;
  const headingText = headingEntry?.label ?? (typeof label === "string" ? (config[label]?.label ?? label) : label);
  const heading = hideLabel ? null : labelFormatter ? labelFormatter(headingText, payload) : headingText;

  return (
    <div
      data-slot="chart-tooltip"
      className={cn(
        "grid min-w-32 items-start gap-1.5 rounded-2xl border border-border/50 bg-background px-2.5 py-1.5 text-xs shadow-xl",
        className,
      )}
    >
      {heading != null && heading !== "" && <div className="font-medium">{heading}</div>}
      <div className="grid gap-1.5">
        {payload.map((item, index) => {
          // eslint-disable-next-line @typescript-eslint/restrict-template-expressions -- a function as data key names no series
          const key = `${nameKey ?? item.name ?? item.dataKey ?? "value"}`;
          const entry = configEntryFor(config, item, key);
          const indicatorColour = color ?? (item.payload?.fill as string | undefined) ?? item.color;
          if (formatter && item.value !== undefined && item.name !== undefined) {
            return (
              <div key={index} className="flex w-full flex-wrap items-center gap-2">
                {formatter(item.value, item.name, item, index)}
              </div>
            );
          }
          return (
            <div key={index} className="flex w-full flex-wrap items-center gap-2 [&>svg]:size-2.5 [&>svg]:text-muted-foreground">
              {entry?.icon ? (
                <entry.icon />
              ) : (
                !hideIndicator && (
                  <div
                    className={cn("shrink-0 rounded-[2px]", {
                      "size-2.5": indicator === "dot",
                      "w-1": indicator === "line",
                      "w-0 border-[1.5px] border-dashed bg-transparent": indicator === "dashed",
                    })}
                    style={{ backgroundColor: indicator === "dashed" ? undefined : indicatorColour, borderColor: indicatorColour }}
                  />
                )
              )}
              <div className="flex flex-1 items-center justify-between gap-4 leading-none">
                <span className="text-muted-foreground">{entry?.label ?? item.name}</span>
                {item.value !== undefined && item.value !== null && (
                  <span className="font-mono font-medium text-foreground tabular-nums">
                    {/* eslint-disable-next-line @typescript-eslint/no-base-to-string -- chart values are numbers and strings */}
                    {typeof item.value === "number" ? item.value.toLocaleString() : String(item.value)}
                  </span>
                )}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

export interface ChartLegendContentProps extends ComponentProps<"div"> {
  payload?: readonly ChartPayloadItem[];
  verticalAlign?: "top" | "middle" | "bottom";
  hideIcon?: boolean;
  nameKey?: string;
}

export function ChartLegendContent({ className, hideIcon = false, payload, verticalAlign = "bottom", nameKey }: ChartLegendContentProps) {
  const { config } = useChart();
  if (!payload?.length) return null;
  return (
    <div
      data-slot="chart-legend"
      className={cn("flex items-center justify-center gap-4", verticalAlign === "top" ? "pb-3" : "pt-3", className)}
    >
      {payload.map((item) => {
        // eslint-disable-next-line @typescript-eslint/restrict-template-expressions -- a function as data key names no series
        const key = `${nameKey ?? item.dataKey ?? "value"}`;
        const entry = configEntryFor(config, item, key);
        return (
          <div key={String(item.dataKey ?? key)} className="flex items-center gap-1.5 [&>svg]:size-3 [&>svg]:text-muted-foreground">
            {entry?.icon && !hideIcon ? (
              <entry.icon />
            ) : (
              <div className="size-2 shrink-0 rounded-[2px]" style={{ backgroundColor: item.color }} />
            )}
            {entry?.label}
          </div>
        );
      })}
    </div>
  );
}
