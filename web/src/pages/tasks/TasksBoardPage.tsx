import { useCallback, useMemo, useState } from "react";
import {
  closestCorners,
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import { sortableKeyboardCoordinates } from "@dnd-kit/sortable";
import { FilterIcon, PlusIcon } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { PageHeader } from "../shared/page-header";
import { PageToastOutlet } from "../shared/toast-outlet";
import type { Task } from "./model";
import { taskAnnouncements } from "./announcements";
import { dragEndStep, dragOverStep } from "./rules";
import { useSortedColumns, useTasksStore } from "./store";
import { TaskCardFace } from "./TaskCard";
import { TaskColumnView } from "./TaskColumnView";
import { TaskDetailSheet } from "./TaskDetailSheet";
import { routedPage } from "../shared/routed-page";

function applyStep(step: ReturnType<typeof dragOverStep>, id: string) {
  const store = useTasksStore.getState();
  if (step.kind === "move") store.moveTask(id, step.toColumnId, step.toOrder);
  else if (step.kind === "reorder") store.reorderTask(id, step.newOrder);
}

export function TasksBoardPage() {
  const { t } = useI18n();
  const columns = useSortedColumns();
  const tags = useTasksStore((state) => state.tags);
  const addColumn = useTasksStore((state) => state.addColumn);
  const [dragged, setDragged] = useState<Task | null>(null);
  const [openTaskId, setOpenTaskId] = useState<string | null>(null);
  const [sheetOpen, setSheetOpen] = useState(false);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );

  const openTask = useCallback((id: string) => {
    setOpenTaskId(id);
    setSheetOpen(true);
  }, []);

  const accessibility = useMemo(() => taskAnnouncements(t, () => useTasksStore.getState()), [t]);

  const current = (id: string) => useTasksStore.getState().getTask(id);

  const onDragStart = ({ active }: DragStartEvent) => setDragged(current(String(active.id)) ?? null);
  const onDragOver = ({ active, over }: DragOverEvent) => {
    const task = current(String(active.id));
    if (!task) return;
    applyStep(dragOverStep({ active: task, overId: over ? String(over.id) : null, tasks: useTasksStore.getState().tasks }), task.id);
  };
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragged(null);
    const task = current(String(active.id));
    if (!task) return;
    applyStep(dragEndStep({ active: task, overId: over ? String(over.id) : null, tasks: useTasksStore.getState().tasks }), task.id);
  };

  return (
    <div data-slot="tasks-board-page" className="flex h-full min-h-0 flex-col">
      <PageHeader
        title={t("tasks.title")}
        backTo="/"
        className="animate-in fade-in slide-in-from-bottom-3"
        actions={
          <Button type="button" variant="ghost" size="icon" aria-label="Filter">
            <FilterIcon />
          </Button>
        }
      />
      <DndContext
        accessibility={accessibility}
        sensors={sensors}
        collisionDetection={closestCorners}
        onDragStart={onDragStart}
        onDragOver={onDragOver}
        onDragEnd={onDragEnd}
        onDragCancel={() => setDragged(null)}
      >
        <div
          data-slot="task-board"
          className="flex min-h-0 flex-1 animate-in gap-3 overflow-x-auto px-4 pb-4 delay-100 fade-in fill-mode-both"
        >
          {columns.map((column) => (
            <TaskColumnView key={column.id} column={column} onOpenTask={openTask} />
          ))}
          <button
            type="button"
            onClick={() => addColumn(t("tasks.todo"))}
            className="flex h-full w-[280px] shrink-0 items-start justify-center gap-2 rounded-2xl border-2 border-dashed pt-6 text-sm text-muted-foreground hover:bg-muted/40"
          >
            <PlusIcon className="size-4" /> {t("tasks.addColumn")}
          </button>
        </div>
        <DragOverlay dropAnimation={null}>
          {dragged ? (
            <TaskCardFace
              task={useTasksStore.getState().getTask(dragged.id) ?? dragged}
              tags={tags}
              className="scale-105 rotate-2 shadow-2xl"
            />
          ) : null}
        </DragOverlay>
      </DndContext>
      <TaskDetailSheet taskId={openTaskId} open={sheetOpen} onOpenChange={setSheetOpen} />
      <PageToastOutlet />
    </div>
  );
}

/** The page as the application's routes load it. */
export default routedPage(TasksBoardPage, "TasksBoardPage");
