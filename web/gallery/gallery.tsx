import { useMemo, useState, type ReactNode } from "react";
import { BellIcon, InboxIcon, PlusIcon, SearchIcon, TriangleAlertIcon } from "lucide-react";
import { Bar, BarChart, CartesianGrid, XAxis } from "recharts";
import { LOCALE_OPTIONS, useI18n } from "../src/shell/i18n";
import { en } from "../src/shell/i18n/tables/en";
import { Alert, AlertAction, AlertDescription, AlertTitle } from "../src/shell/ui/alert";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
  AlertDialogTrigger,
} from "../src/shell/ui/alert-dialog";
import { Badge } from "../src/shell/ui/badge";
import { Button } from "../src/shell/ui/button";
import { Calendar } from "../src/shell/ui/calendar";
import { Card, CardAction, CardContent, CardDescription, CardFooter, CardHeader, CardTitle } from "../src/shell/ui/card";
import {
  ChartContainer,
  ChartLegend,
  ChartLegendContent,
  ChartTooltip,
  ChartTooltipContent,
  type ChartConfig,
} from "../src/shell/ui/chart";
import { Checkbox } from "../src/shell/ui/checkbox";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "../src/shell/ui/collapsible";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle, DialogTrigger } from "../src/shell/ui/dialog";
import { DotGridBackground } from "../src/shell/ui/dot-grid-background";
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "../src/shell/ui/dropdown-menu";
import { Empty, EmptyContent, EmptyDescription, EmptyHeader, EmptyIcon, EmptyTitle } from "../src/shell/ui/empty";
import { Field, FieldContent, FieldDescription, FieldGroup, FieldLabel } from "../src/shell/ui/field";
import { Icon } from "../src/shell/ui/icon";
import { Input } from "../src/shell/ui/input";
import { InputGroup, InputGroupAddon, InputGroupButton, InputGroupInput } from "../src/shell/ui/input-group";
import { InputOTP, InputOTPGroup, InputOTPSlot } from "../src/shell/ui/input-otp";
import { Item, ItemActions, ItemContent, ItemDescription, ItemGroup, ItemMedia, ItemTitle } from "../src/shell/ui/item";
import { Label } from "../src/shell/ui/label";
import { Popover, PopoverContent, PopoverTrigger } from "../src/shell/ui/popover";
import { Progress } from "../src/shell/ui/progress";
import { ScrollArea } from "../src/shell/ui/scroll-area";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../src/shell/ui/select";
import { Separator } from "../src/shell/ui/separator";
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle, SheetTrigger } from "../src/shell/ui/sheet";
import { Skeleton } from "../src/shell/ui/skeleton";
import { Slider } from "../src/shell/ui/slider";
import { Spinner } from "../src/shell/ui/spinner";
import { Switch } from "../src/shell/ui/switch";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../src/shell/ui/tabs";
import { Textarea } from "../src/shell/ui/textarea";
import { Toggle } from "../src/shell/ui/toggle";
import { ToggleGroup, ToggleGroupItem } from "../src/shell/ui/toggle-group";
import { Tooltip, TooltipContent, TooltipTrigger } from "../src/shell/ui/tooltip";

const ALL_KEYS = Object.entries(en).flatMap(([section, leaves]) => Object.keys(leaves).map((leaf) => `${section}.${leaf}`));

const chartConfig = {
  income: { label: "Income", theme: { light: "oklch(55% 0.12 150)", dark: "oklch(75% 0.12 150)" } },
  expenses: { label: "Expenses", color: "var(--chart-1)" },
} satisfies ChartConfig;

const chartData = [
  { month: "Jan", income: 12, expenses: 8 },
  { month: "Feb", income: 15, expenses: 9 },
  { month: "Mar", income: 11, expenses: 13 },
];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="flex flex-col gap-3">
      <h2 className="text-sm font-medium text-muted-foreground">{title}</h2>
      <div className="flex flex-wrap items-start gap-3">{children}</div>
    </section>
  );
}

function ThemeAndLanguage() {
  const { t, locale, setLocale } = useI18n();
  const [dark, setDark] = useState(false);
  return (
    <div className="flex items-center gap-3">
      <Label htmlFor="dark-theme">Dark</Label>
      <Switch
        id="dark-theme"
        checked={dark}
        onCheckedChange={(on) => {
          setDark(on);
          document.documentElement.classList.toggle("dark", on);
          document.documentElement.classList.toggle("light", !on);
        }}
      />
      <Select value={locale} onValueChange={setLocale}>
        <SelectTrigger aria-label={t("locale.interfaceLanguage")}>
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {LOCALE_OPTIONS.map((option) => (
            <SelectItem key={option.code} value={option.code}>
              {option.nativeName}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      <div className="flex gap-1" data-testid="quick-locales">
        {LOCALE_OPTIONS.map((option) => (
          <button key={option.code} type="button" className="sr-only" onClick={() => setLocale(option.code)}>
            {`switch-${option.code}`}
          </button>
        ))}
      </div>
    </div>
  );
}

function AllTexts() {
  const { t } = useI18n();
  return (
    <ul data-testid="all-texts" className="grid grid-cols-3 gap-1 text-xs">
      {ALL_KEYS.map((key) => (
        <li key={key} data-key={key}>
          {t(key, { count: 3, name: "Ulmio", language: "Deutsch" })}
        </li>
      ))}
    </ul>
  );
}

export function Gallery() {
  const { t, formatCurrency, formatDate } = useI18n();
  const [day, setDay] = useState<Date | undefined>(new Date(2026, 2, 12));
  const showAllTexts = useMemo(() => new URLSearchParams(location.search).has("all-texts"), []);

  return (
    <div className="h-dvh overflow-y-auto">
      <main className="mx-auto flex max-w-5xl flex-col gap-8 p-8">
        <header className="flex flex-wrap items-center justify-between gap-4">
          <h1 className="text-2xl font-medium">{t("nav.home")}</h1>
          <ThemeAndLanguage />
        </header>

        <div className="relative h-40 overflow-hidden rounded-4xl border" data-testid="dot-grid-frame">
          <DotGridBackground backgroundOpacity={0.1} darkColor="rgba(255,255,255,0.7)" />
          <p className="relative p-6 text-lg">{t("home.greetingMorning")}</p>
        </div>

        <Section title="Buttons">
          <Button>{t("common.save")}</Button>
          <Button variant="outline">{t("common.cancel")}</Button>
          <Button variant="secondary">{t("common.more")}</Button>
          <Button variant="ghost">{t("common.skip")}</Button>
          <Button variant="destructive">{t("common.delete")}</Button>
          <Button variant="link">{t("common.open")}</Button>
          <Button size="xs">xs</Button>
          <Button size="sm">
            <PlusIcon /> sm
          </Button>
          <Button size="lg">lg</Button>
          <Button size="icon" aria-label={t("common.search")}>
            <SearchIcon />
          </Button>
          <Button className="px-6">{t("common.continue")}</Button>
          <Button asChild variant="outline">
            <a href="#notes">{t("nav.notes")}</a>
          </Button>
          <Button disabled>{t("common.loading")}</Button>
        </Section>

        <Section title="Badges">
          {(["default", "secondary", "destructive", "outline", "ghost", "link"] as const).map((variant) => (
            <Badge key={variant} variant={variant}>
              {variant}
            </Badge>
          ))}
        </Section>

        <Section title="Overlays">
          <Dialog>
            <DialogTrigger asChild>
              <Button variant="outline">{t("chat.renameProject")}</Button>
            </DialogTrigger>
            <DialogContent>
              <DialogHeader>
                <DialogTitle>{t("chat.renameProject")}</DialogTitle>
                <DialogDescription>{t("chat.groupDescription")}</DialogDescription>
              </DialogHeader>
              <Input aria-label={t("chat.projectName")} placeholder={t("chat.projectName")} />
              <DialogFooter showCloseButton>
                <Button>{t("common.save")}</Button>
              </DialogFooter>
            </DialogContent>
          </Dialog>
          <AlertDialog>
            <AlertDialogTrigger asChild>
              <Button variant="destructive">{t("chat.deleteProject")}</Button>
            </AlertDialogTrigger>
            <AlertDialogContent size="sm">
              <AlertDialogHeader>
                <AlertDialogTitle>{t("chat.deleteProject")}</AlertDialogTitle>
                <AlertDialogDescription>{t("chat.deleteProjectDescription", { name: "Ulmio" })}</AlertDialogDescription>
              </AlertDialogHeader>
              <AlertDialogFooter>
                <AlertDialogCancel>{t("common.cancel")}</AlertDialogCancel>
                <AlertDialogAction variant="destructive">{t("common.delete")}</AlertDialogAction>
              </AlertDialogFooter>
            </AlertDialogContent>
          </AlertDialog>
          <Sheet>
            <SheetTrigger asChild>
              <Button variant="outline">{t("chat.conversations")}</Button>
            </SheetTrigger>
            <SheetContent>
              <SheetHeader>
                <SheetTitle>{t("chat.conversations")}</SheetTitle>
                <SheetDescription>{t("chat.searchAndOpen")}</SheetDescription>
              </SheetHeader>
            </SheetContent>
          </Sheet>
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button variant="outline">{t("nav.tools")}</Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent>
              <DropdownMenuLabel>{t("nav.tools")}</DropdownMenuLabel>
              <DropdownMenuItem>{t("nav.notes")}</DropdownMenuItem>
              <DropdownMenuCheckboxItem checked>{t("nav.tasks")}</DropdownMenuCheckboxItem>
              <DropdownMenuSeparator />
              <DropdownMenuItem variant="destructive">{t("common.delete")}</DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
          <Popover>
            <PopoverTrigger asChild>
              <Button variant="outline">{t("tasks.pickDate")}</Button>
            </PopoverTrigger>
            <PopoverContent className="w-auto p-0">
              <Calendar mode="single" selected={day} onSelect={setDay} defaultMonth={new Date(2026, 2, 1)} />
            </PopoverContent>
          </Popover>
          <Tooltip>
            <TooltipTrigger asChild>
              <Button variant="ghost" size="icon" aria-label={t("settings.notifications")}>
                <BellIcon />
              </Button>
            </TooltipTrigger>
            <TooltipContent>{t("settings.notifications")}</TooltipContent>
          </Tooltip>
        </Section>

        <Section title="Inputs">
          <div className="flex w-72 flex-col gap-3">
            <Input placeholder={t("auth.email")} aria-label={t("auth.email")} />
            <Input aria-invalid placeholder={t("auth.invalidEmail")} aria-label={t("auth.invalidEmail")} />
            <Textarea placeholder={t("notes.startWriting")} aria-label={t("notes.startWriting")} />
            <InputGroup>
              <InputGroupAddon>
                <SearchIcon />
              </InputGroupAddon>
              <InputGroupInput placeholder={t("chat.searchConversations")} aria-label={t("chat.searchConversations")} />
              <InputGroupAddon align="inline-end">
                <InputGroupButton size="icon-xs" aria-label={t("common.search")}>
                  <PlusIcon />
                </InputGroupButton>
              </InputGroupAddon>
            </InputGroup>
            <InputOTP maxLength={6} aria-label={t("auth.verificationCode")}>
              <InputOTPGroup>
                {[0, 1, 2, 3, 4, 5].map((index) => (
                  <InputOTPSlot key={index} index={index} />
                ))}
              </InputOTPGroup>
            </InputOTP>
          </div>
          <div className="flex w-72 flex-col gap-4">
            <Select>
              <SelectTrigger size="sm" aria-label={t("settings.answerStyle")}>
                <SelectValue placeholder={t("settings.answerStyle")} />
              </SelectTrigger>
              <SelectContent position="popper">
                {(["concise", "balanced", "detailed", "technical"] as const).map((style) => (
                  <SelectItem key={style} value={style}>
                    {t(`answerStyle.${style}`)}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <div className="flex items-center gap-2">
              <Checkbox id="briefing" defaultChecked />
              <Label htmlFor="briefing">{t("settings.dailyBriefing")}</Label>
            </div>
            <div className="flex items-center gap-2">
              <Switch size="sm" aria-label={t("settings.pushNotifications")} />
              <Toggle aria-label="Bold">B</Toggle>
              <Toggle variant="outline" size="sm" aria-label="Italic">
                I
              </Toggle>
            </div>
            <ToggleGroup type="single" variant="outline" spacing={0} defaultValue="balanced">
              {(["concise", "balanced", "detailed"] as const).map((style) => (
                <ToggleGroupItem key={style} value={style}>
                  {t(`answerStyle.${style}`)}
                </ToggleGroupItem>
              ))}
            </ToggleGroup>
            <Slider defaultValue={[40]} max={100} step={5} aria-label={t("settings.speechRate")} />
            <Progress value={60} aria-label={t("common.loading")} />
          </div>
        </Section>

        <Section title="Surfaces">
          <Card className="w-80">
            <CardHeader>
              <CardTitle>{t("finance.balance")}</CardTitle>
              <CardDescription>{formatDate(new Date(2026, 2, 12), { dateStyle: "long" })}</CardDescription>
              <CardAction>
                <Badge variant="outline">{t("count.item", { count: 3 })}</Badge>
              </CardAction>
            </CardHeader>
            <CardContent className="text-2xl font-medium">{formatCurrency(1234.5)}</CardContent>
            <CardFooter>
              <Button size="sm">{t("finance.addTransaction")}</Button>
            </CardFooter>
          </Card>
          <Card size="sm" className="w-80">
            <CardHeader>
              <CardTitle>{t("finance.monthlyTrend")}</CardTitle>
            </CardHeader>
            <CardContent>
              <ChartContainer config={chartConfig} className="w-full">
                <BarChart data={chartData}>
                  <CartesianGrid vertical={false} />
                  <XAxis dataKey="month" tickLine={false} axisLine={false} />
                  <ChartTooltip content={<ChartTooltipContent />} />
                  <ChartLegend content={<ChartLegendContent />} />
                  <Bar dataKey="income" fill="var(--color-income)" radius={4} />
                  <Bar dataKey="expenses" fill="var(--color-expenses)" radius={4} />
                </BarChart>
              </ChartContainer>
            </CardContent>
          </Card>
          <div className="flex w-80 flex-col gap-3">
            <Alert>
              <InboxIcon />
              <AlertTitle>{t("updates.available", { version: "2.0" })}</AlertTitle>
              <AlertDescription>{t("updates.description")}</AlertDescription>
              <AlertAction>
                <Button size="xs">{t("updates.download")}</Button>
              </AlertAction>
            </Alert>
            <Alert variant="destructive">
              <TriangleAlertIcon />
              <AlertTitle>{t("errors.initializeTitle")}</AlertTitle>
              <AlertDescription>{t("errors.initializeDescription")}</AlertDescription>
            </Alert>
            <Skeleton className="h-6 w-full" />
            <Spinner />
          </div>
        </Section>

        <Section title="Layout">
          <Empty className="w-80 border">
            <EmptyHeader>
              <EmptyIcon variant="icon">
                <Icon icon={InboxIcon} />
              </EmptyIcon>
              <EmptyTitle>{t("notes.emptyTitle")}</EmptyTitle>
              <EmptyDescription>{t("notes.emptyDescription")}</EmptyDescription>
            </EmptyHeader>
            <EmptyContent>
              <Button size="sm">{t("notes.newNote")}</Button>
            </EmptyContent>
          </Empty>
          <FieldGroup className="w-80">
            <Field>
              <FieldLabel htmlFor="first-name">{t("auth.firstName")}</FieldLabel>
              <Input id="first-name" />
              <FieldDescription>{t("auth.passwordHint")}</FieldDescription>
            </Field>
            <FieldLabel>
              <Field orientation="horizontal">
                <Checkbox defaultChecked aria-label={t("settings.desktopCompanion")} />
                <FieldContent>
                  <span className="font-medium">{t("settings.desktopCompanion")}</span>
                  <FieldDescription>{t("settings.desktopCompanionDescription")}</FieldDescription>
                </FieldContent>
              </Field>
            </FieldLabel>
          </FieldGroup>
          <ItemGroup className="w-80">
            <Item variant="outline">
              <ItemMedia variant="icon">
                <BellIcon />
              </ItemMedia>
              <ItemContent>
                <ItemTitle>{t("settings.pushNotifications")}</ItemTitle>
                <ItemDescription>{t("settings.pushNotificationsDescription")}</ItemDescription>
              </ItemContent>
              <ItemActions>
                <Switch aria-label={t("settings.pushNotifications")} />
              </ItemActions>
            </Item>
            <Item variant="muted" size="sm">
              <ItemContent>
                <ItemTitle>{t("settings.dailyBriefing")}</ItemTitle>
              </ItemContent>
            </Item>
          </ItemGroup>
          <Tabs defaultValue="memories" className="w-80">
            <TabsList>
              <TabsTrigger value="memories">{t("mind.memories")}</TabsTrigger>
              <TabsTrigger value="integrations">{t("mind.integrations")}</TabsTrigger>
            </TabsList>
            <TabsContent value="memories">{t("mind.subtitle")}</TabsContent>
            <TabsContent value="integrations">{t("mind.searchIntegrations")}</TabsContent>
          </Tabs>
          <Collapsible className="w-80">
            <CollapsibleTrigger asChild>
              <Button variant="ghost" size="sm">
                {t("common.more")}
              </Button>
            </CollapsibleTrigger>
            <CollapsibleContent>{t("settings.capabilitiesDescription")}</CollapsibleContent>
          </Collapsible>
          <ScrollArea className="h-32 w-80 rounded-2xl border">
            <div className="p-4">
              {ALL_KEYS.slice(0, 30).map((key) => (
                <div key={key}>{key}</div>
              ))}
            </div>
          </ScrollArea>
          <Separator />
        </Section>

        {showAllTexts && <AllTexts />}
      </main>
    </div>
  );
}
