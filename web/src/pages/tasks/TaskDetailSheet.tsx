import { useEffect, useState, type ReactNode } from "react";
import { CalendarIcon, FlagIcon, TagIcon, Trash2Icon, XIcon } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { Calendar } from "@/shell/ui/calendar";
import { Checkbox } from "@/shell/ui/checkbox";
import { cn } from "@/shell/ui/cn";
import { Input } from "@/shell/ui/input";
import { Popover, PopoverContent, PopoverTrigger } from "@/shell/ui/popover";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/shell/ui/select";
import { Separator } from "@/shell/ui/separator";
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from "@/shell/ui/sheet";
import { Textarea } from "@/shell/ui/textarea";
import { localMidnightIso } from "../shared/records";
import { TASK_PRIORITY_KEYS, TaskPriorities, type Task, type TaskPriority } from "./model";
import { useTasksStore } from "./store";

function DetailField({ label, icon, children }: { label: string; icon?: ReactNode; children: ReactNode }) {
  return (
    <div data-slot="detail-field" className="flex flex-col gap-1.5">
      <span className="flex items-center gap-1.5 text-xs font-medium tracking-wide text-muted-foreground uppercase">
        {icon}
        {label}
      </span>
      {children}
    </div>
  );
}

function PriorityDot({ priority }: { priority: TaskPriority }) {
  const bg = TaskPriorities[priority].className.split(" ").find((name) => name.startsWith("bg-"));
  return <span className={cn("size-2 rounded-full", bg)} aria-hidden />;
}

function TaskDetails({ task, onClose }: { task: Task; onClose: () => void }) {
  const { t, formatDate } = useI18n();
  const columns = useTasksStore((state) => state.columns);
  const tags = useTasksStore((state) => state.tags);
  const updateTask = useTasksStore((state) => state.updateTask);
  const toggleComplete = useTasksStore((state) => state.toggleComplete);
  const deleteTask = useTasksStore((state) => state.deleteTask);
  const [title, setTitle] = useState(task.title);
  const [description, setDescription] = useState(task.description);
  const [dateOpen, setDateOpen] = useState(false);

  useEffect(() => setTitle(task.title), [task.title]);
  useEffect(() => setDescription(task.description), [task.description]);

  const saveTitle = () => {
    const current = useTasksStore.getState().getTask(task.id);
    if (current && title !== current.title) updateTask(task.id, { title });
  };
  const saveDescription = () => {
    const current = useTasksStore.getState().getTask(task.id);
    if (current && description !== current.description) updateTask(task.id, { description });
  };
  const due = task.dueDate ? new Date(task.dueDate) : undefined;

  return (
    <div className="flex flex-col gap-5 p-4">
      <Input
        autoFocus
        aria-label={t("tasks.titlePlaceholder")}
        placeholder={t("tasks.titlePlaceholder")}
        value={title}
        onChange={(event) => setTitle(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") event.currentTarget.blur();
        }}
        onBlur={saveTitle}
        className="text-base font-semibold"
      />
      <Textarea
        aria-label={t("tasks.descriptionPlaceholder")}
        placeholder={t("tasks.descriptionPlaceholder")}
        value={description}
        onChange={(event) => setDescription(event.currentTarget.value)}
        onBlur={saveDescription}
        className="min-h-20 resize-none"
      />
      <DetailField label={t("tasks.status")}>
        <Select value={task.columnId} onValueChange={(columnId) => updateTask(task.id, { columnId })}>
          <SelectTrigger aria-label={t("tasks.status")} className="w-full">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            {columns.map((column) => (
              <SelectItem key={column.id} value={column.id}>
                {column.title}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </DetailField>
      <DetailField label={t("tasks.priority")} icon={<FlagIcon className="size-3" />}>
        <Select value={task.priority} onValueChange={(priority) => updateTask(task.id, { priority: priority as TaskPriority })}>
          <SelectTrigger aria-label={t("tasks.priority")} className="w-full">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            {TASK_PRIORITY_KEYS.map((key) => (
              <SelectItem key={key} value={key}>
                <PriorityDot priority={key} /> {TaskPriorities[key].label}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </DetailField>
      <DetailField label={t("tasks.dueDate")} icon={<CalendarIcon className="size-3" />}>
        <div className="flex items-center gap-1">
          <Popover open={dateOpen} onOpenChange={setDateOpen}>
            <PopoverTrigger asChild>
              <Button type="button" variant="outline" className="flex-1 justify-start">
                <CalendarIcon />
                {due ? formatDate(due, { month: "short", day: "numeric", year: "numeric" }) : t("tasks.pickDate")}
              </Button>
            </PopoverTrigger>
            <PopoverContent className="w-auto p-0" align="start">
              <Calendar
                mode="single"
                selected={due}
                defaultMonth={due}
                onSelect={(day) => {
                  updateTask(task.id, { dueDate: day ? localMidnightIso(day) : null });
                  setDateOpen(false);
                }}
              />
            </PopoverContent>
          </Popover>
          {task.dueDate && (
            <Button
              type="button"
              variant="ghost"
              size="icon-sm"
              aria-label={`${t("tasks.dueDate")}: ${t("common.remove")}`}
              onClick={() => updateTask(task.id, { dueDate: null })}
            >
              <XIcon />
            </Button>
          )}
        </div>
      </DetailField>
      <DetailField label={t("tasks.tags")} icon={<TagIcon className="size-3" />}>
        <div className="flex flex-wrap gap-1.5">
          {tags.map((tag) => {
            const chosen = task.tagIds.includes(tag.id);
            return (
              <button
                key={tag.id}
                type="button"
                aria-pressed={chosen}
                onClick={() =>
                  updateTask(task.id, { tagIds: chosen ? task.tagIds.filter((id) => id !== tag.id) : [...task.tagIds, tag.id] })
                }
                className="rounded-full border px-2 py-0.5 text-xs font-medium"
                style={chosen ? { color: tag.color, background: `${tag.color}20`, borderColor: `${tag.color}30` } : undefined}
              >
                {tag.name}
              </button>
            );
          })}
        </div>
      </DetailField>
      <DetailField label={t("tasks.completed")}>
        <label className="flex items-center gap-2 text-sm">
          <Checkbox checked={task.completed} onCheckedChange={() => toggleComplete(task.id)} />
          {task.completed ? t("common.done") : t("tasks.markDone")}
        </label>
      </DetailField>
      <Separator />
      <p className="text-xs text-muted-foreground">
        {t("tasks.created", {
          date: formatDate(task.createdAt, { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" }),
        })}
      </p>
      <Button
        type="button"
        variant="ghost"
        className="w-full text-destructive hover:text-destructive"
        onClick={() => {
          deleteTask(task.id);
          onClose();
        }}
      >
        <Trash2Icon /> {t("tasks.deleteTask")}
      </Button>
    </div>
  );
}

export function TaskDetailSheet({
  taskId,
  open,
  onOpenChange,
}: {
  taskId: string | null;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const { t } = useI18n();
  const task = useTasksStore((state) => (taskId ? state.tasks.find((candidate) => candidate.id === taskId) : undefined));
  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent side="right" className="w-full overflow-y-auto sm:max-w-md">
        <SheetHeader className="sr-only">
          <SheetTitle>{t("tasks.editTask")}</SheetTitle>
          <SheetDescription>{t("tasks.editTaskDescription")}</SheetDescription>
        </SheetHeader>
        {task && <TaskDetails key={task.id} task={task} onClose={() => onOpenChange(false)} />}
      </SheetContent>
    </Sheet>
  );
}
