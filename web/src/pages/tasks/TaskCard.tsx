import { memo, useMemo, type CSSProperties } from "react";
import { useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { CalendarIcon, GripVerticalIcon, Trash2Icon } from "lucide-react";
import { formatDistanceToNow } from "date-fns";
import { Checkbox } from "@/shell/ui/checkbox";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { TaskPriorities, type Task, type TaskTag } from "./model";
import { isOverdue } from "./rules";
import { useTasksStore } from "./store";

type SortableParts = ReturnType<typeof useSortable>;

export interface DragHandleParts {
  ref: SortableParts["setActivatorNodeRef"];
  attributes: SortableParts["attributes"];
  listeners: SortableParts["listeners"];
}

export interface TaskCardFaceProps {
  task: Task;
  tags: readonly TaskTag[];
  onOpen?: (id: string) => void;
  /** The grip that starts a drag; the overlay's copy shows a grip that does nothing. */
  dragHandle?: DragHandleParts;
  className?: string;
  style?: CSSProperties;
}

function DragHandle({ task, parts }: { task: Task; parts?: DragHandleParts }) {
  if (!parts) return <GripVerticalIcon className="-ml-1 size-4 text-muted-foreground" aria-hidden />;
  return (
    <button
      type="button"
      ref={parts.ref}
      aria-label={`Drag ${task.title || "Untitled task"}`}
      data-slot="task-drag-handle"
      onClick={(event) => event.stopPropagation()}
      className="-ml-1 cursor-grab touch-none text-muted-foreground opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
      {...parts.attributes}
      {...parts.listeners}
    >
      <GripVerticalIcon className="size-4" />
    </button>
  );
}

/**
 * The card's face, shared by the card in its column and the drag overlay. Kept apart from the sortable
 * wrapper so that the many re-renders of a drag skip every card whose task did not change.
 */
export const TaskCardFace = memo(TaskCardFaceView, sameFace);

/** A card's face shows neither its order nor its stamps, so shifting orders during a drag redraws nothing. */
function sameFace(before: TaskCardFaceProps, after: TaskCardFaceProps): boolean {
  const a = before.task;
  const b = after.task;
  const sameTask =
    a === b ||
    (a.id === b.id &&
      a.title === b.title &&
      a.completed === b.completed &&
      a.priority === b.priority &&
      a.dueDate === b.dueDate &&
      a.tagIds.length === b.tagIds.length &&
      a.tagIds.every((id, index) => id === b.tagIds[index]));
  return (
    sameTask &&
    before.tags === after.tags &&
    before.onOpen === after.onOpen &&
    before.dragHandle === after.dragHandle &&
    before.className === after.className &&
    before.style === after.style
  );
}

function TaskCardFaceView({ task, tags, onOpen, dragHandle, className, style }: TaskCardFaceProps) {
  const toggleComplete = useTasksStore((state) => state.toggleComplete);
  const deleteTask = useTasksStore((state) => state.deleteTask);
  const priority = TaskPriorities[task.priority] ?? TaskPriorities.medium;
  const taskTags = tags.filter((tag) => task.tagIds.includes(tag.id));
  const overdue = isOverdue(task.dueDate);
  return (
    // eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-static-element-interactions -- a click anywhere on the card is the pointer's shortcut; the title's button is the keyboard's way in
    <div
      data-slot="task-card"
      data-task-id={task.id}
      data-completed={task.completed ? "" : undefined}
      style={style}
      onClick={() => onOpen?.(task.id)}
      className={cn(
        "group relative flex cursor-pointer flex-col gap-2 rounded-xl border bg-card p-3 text-sm shadow-xs",
        task.completed && "opacity-60",
        className,
      )}
    >
      <div className="flex items-start gap-2">
        <DragHandle task={task} parts={dragHandle} />
        {/* eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-static-element-interactions -- keeps a click on the checkbox from opening the card */}
        <span onClick={(event) => event.stopPropagation()} className="pt-0.5">
          <Checkbox aria-label={task.title || "Untitled task"} checked={task.completed} onCheckedChange={() => toggleComplete(task.id)} />
        </span>
        <button
          type="button"
          data-slot="task-open"
          onClick={(event) => {
            event.stopPropagation();
            onOpen?.(task.id);
          }}
          disabled={!onOpen}
          className={cn(
            "min-w-0 flex-1 cursor-pointer break-words rounded-sm text-left font-medium outline-none focus-visible:ring-[3px] focus-visible:ring-ring disabled:cursor-grabbing",
            task.completed && "line-through",
          )}
        >
          {task.title || "Untitled task"}
        </button>
        <Button
          type="button"
          variant="ghost"
          size="icon-xs"
          aria-label="Delete"
          className="opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
          onClick={(event) => {
            event.stopPropagation();
            deleteTask(task.id);
          }}
        >
          <Trash2Icon />
        </Button>
      </div>
      <div className="flex flex-wrap items-center gap-1.5 pl-6 text-xs">
        <span
          className={cn(
            "size-2 rounded-full",
            priority.className.split(" ").find((name) => name.startsWith("bg-")),
          )}
          title={priority.label}
        />
        {taskTags.map((tag) => (
          <span key={tag.id} className="rounded-full px-1.5 py-0.5 font-medium" style={{ color: tag.color, background: `${tag.color}18` }}>
            {tag.name}
          </span>
        ))}
        {task.dueDate && (
          <span
            data-slot="task-due"
            data-overdue={overdue ? "" : undefined}
            className={cn("flex items-center gap-1 text-muted-foreground", overdue && "text-red-500")}
          >
            <CalendarIcon className="size-3" aria-hidden />
            {formatDistanceToNow(new Date(task.dueDate), { addSuffix: true })}
          </span>
        )}
      </div>
    </div>
  );
}

/** A card in its column: a sortable drop target that only its grip handle can drag. */
export const TaskCard = memo(function TaskCard({
  task,
  tags,
  onOpen,
}: {
  task: Task;
  tags: readonly TaskTag[];
  onOpen: (id: string) => void;
}) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({ id: task.id });
  const style: CSSProperties = { transform: CSS.Translate.toString(transform), transition };
  const dragHandle = useMemo(() => ({ ref: setActivatorNodeRef, attributes, listeners }), [setActivatorNodeRef, attributes, listeners]);
  return (
    <div ref={setNodeRef} style={style} className={cn(isDragging && "opacity-40 shadow-md")}>
      <TaskCardFace task={task} tags={tags} onOpen={onOpen} dragHandle={dragHandle} />
    </div>
  );
});
