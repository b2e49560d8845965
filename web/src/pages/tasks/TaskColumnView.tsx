import { memo, useEffect, useMemo, useRef, useState } from "react";
import { useDndContext, useDroppable } from "@dnd-kit/core";
import { SortableContext, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { EllipsisIcon, PencilIcon, PlusIcon, Trash2Icon } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/shell/ui/dropdown-menu";
import { COLUMN_TARGET_PREFIX } from "./rules";
import type { TaskColumn } from "./model";
import { useColumnTasks, useTasksStore } from "./store";
import { TaskCard } from "./TaskCard";

/** Cards drawn at first and added each time the end of a column scrolls into view. */
export const CARDS_PER_STEP = 20;

/**
 * The column's cards drawn so far: a long column grows as it is scrolled, so that opening the board and
 * each drag stay as quick with a thousand tasks as with ten. A card being dragged is always drawn.
 */
function useDrawnTasks<T extends { id: string }>(
  tasks: T[],
  scroller: React.RefObject<HTMLElement | null>,
  sentinel: React.RefObject<HTMLElement | null>,
) {
  const [limit, setLimit] = useState(CARDS_PER_STEP);
  const activeId = useDndContext().active?.id;
  const more = tasks.length > limit;
  useEffect(() => {
    const end = sentinel.current;
    if (!more || !end) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setLimit((current) => current + CARDS_PER_STEP);
      },
      { root: scroller.current, rootMargin: "200px" },
    );
    observer.observe(end);
    return () => observer.disconnect();
  }, [more, limit, scroller, sentinel]);
  const active = more && activeId !== undefined ? tasks.findIndex((task) => task.id === activeId) : -1;
  const lateActive = active >= limit ? tasks[active] : undefined;
  // A stable list keeps the sortable context, and with it every card, from redrawing on each pointer move.
  const drawn = useMemo(() => {
    if (!more) return tasks;
    const first = tasks.slice(0, limit);
    return lateActive ? [...first, lateActive] : first;
  }, [tasks, limit, more, lateActive]);
  return { drawn, more };
}

export const TaskColumnView = memo(function TaskColumnView({
  column,
  onOpenTask,
}: {
  column: TaskColumn;
  onOpenTask: (id: string) => void;
}) {
  const { t } = useI18n();
  const tasks = useColumnTasks(column.id);
  const tags = useTasksStore((state) => state.tags);
  const createTask = useTasksStore((state) => state.createTask);
  const updateColumn = useTasksStore((state) => state.updateColumn);
  const deleteColumn = useTasksStore((state) => state.deleteColumn);
  const { setNodeRef, isOver } = useDroppable({ id: `${COLUMN_TARGET_PREFIX}${column.id}` });
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const sentinelRef = useRef<HTMLDivElement | null>(null);
  const { drawn, more } = useDrawnTasks(tasks, bodyRef, sentinelRef);
  const [renaming, setRenaming] = useState(false);
  const [draft, setDraft] = useState(column.title);
  const addTask = () => onOpenTask(createTask(column.id).id);

  const finishRename = (save: boolean) => {
    if (save && draft.trim()) updateColumn(column.id, draft.trim());
    setRenaming(false);
  };

  return (
    <section
      data-slot="task-column"
      data-column-id={column.id}
      data-over={isOver ? "" : undefined}
      aria-label={column.title}
      className={cn(
        "flex h-full w-[280px] shrink-0 flex-col rounded-2xl border border-transparent bg-muted/50",
        isOver && "border-primary/20 bg-muted",
      )}
    >
      <header className="flex items-center gap-2 px-3 pt-3 pb-2">
        {renaming ? (
          <input
            autoFocus
            aria-label="Rename"
            value={draft}
            onChange={(event) => setDraft(event.currentTarget.value)}
            onBlur={() => finishRename(true)}
            onKeyDown={(event) => {
              if (event.key === "Enter") finishRename(true);
              if (event.key === "Escape") finishRename(false);
            }}
            className="min-w-0 flex-1 rounded-md border bg-background px-2 py-1 text-xs font-semibold uppercase"
          />
        ) : (
          <h2 className="min-w-0 flex-1 truncate text-xs font-semibold tracking-wide text-muted-foreground uppercase">{column.title}</h2>
        )}
        <span data-slot="task-count" className="flex h-5 min-w-5 items-center justify-center rounded-full bg-background px-1.5 text-xs">
          {tasks.length}
        </span>
        <Button type="button" variant="ghost" size="icon-xs" aria-label={t("tasks.newTask")} onClick={addTask}>
          <PlusIcon />
        </Button>
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button type="button" variant="ghost" size="icon-xs" aria-label={`${column.title} menu`}>
              <EllipsisIcon />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end">
            <DropdownMenuItem
              onSelect={() => {
                setDraft(column.title);
                setRenaming(true);
              }}
            >
              <PencilIcon /> Rename
            </DropdownMenuItem>
            <DropdownMenuItem variant="destructive" onSelect={() => deleteColumn(column.id)}>
              <Trash2Icon /> Delete
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </header>
      <div
        ref={(node) => {
          setNodeRef(node);
          bodyRef.current = node;
        }}
        data-slot="task-column-body"
        className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-2 pb-2"
      >
        <SortableContext items={drawn.map((task) => task.id)} strategy={verticalListSortingStrategy}>
          {drawn.map((task) => (
            <TaskCard key={task.id} task={task} tags={tags} onOpen={onOpenTask} />
          ))}
        </SortableContext>
        {more && <div ref={sentinelRef} data-slot="task-column-more" className="h-8 shrink-0" />}
        {tasks.length === 0 && (
          <div
            className={cn(
              "flex h-24 items-center justify-center rounded-xl border border-dashed text-xs text-muted-foreground",
              isOver && "bg-primary/5",
            )}
          >
            {t("tasks.dropTasks")}
          </div>
        )}
      </div>
      <div className="p-2 pt-0">
        <Button type="button" variant="ghost" className="w-full justify-start" onClick={addTask}>
          <PlusIcon /> Add task
        </Button>
      </div>
    </section>
  );
});
