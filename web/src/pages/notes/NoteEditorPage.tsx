import { useEffect, useRef, useState } from "react";
import { EllipsisVerticalIcon, Trash2Icon, ArrowLeftIcon } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/shell/ui/dropdown-menu";
import { MinimalRichTextEditor, type RichTextValue } from "../editor/MinimalRichTextEditor";
import { usePageNavigation } from "../shared/navigation";
import { PageToastOutlet } from "../shared/toast-outlet";
import { editorValueOf } from "./content";
import { useNotesStore } from "./store";
import { routedPage } from "../shared/routed-page";

interface OpenedNote {
  id: string;
  initialValue: ReturnType<typeof editorValueOf>;
  empty: boolean;
}

export function NoteEditorPage() {
  const { t } = useI18n();
  const { navigate, params } = usePageNavigation();
  const routeId = params.id;
  const [opened, setOpened] = useState<OpenedNote | null>(null);
  const [title, setTitle] = useState("");
  const created = useRef<string | null>(null);
  const titleRef = useRef<HTMLInputElement>(null);
  // The route parameter alone decides what opens; the router's functions may change identity.
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  useEffect(() => {
    const store = useNotesStore.getState();
    if (routeId === "new") {
      // One note per visit of "new", even when the effect runs twice.
      created.current ??= store.createNote().id;
      navigateRef.current(`/notes/${created.current}`, { replace: true });
      return;
    }
    const note = routeId ? store.getNote(routeId) : undefined;
    if (!note) {
      navigateRef.current("/notes", { replace: true });
      return;
    }
    setTitle(note.title);
    setOpened({ id: note.id, initialValue: editorValueOf(note.id, note.content), empty: !note.title && !note.content });
  }, [routeId]);

  useEffect(() => {
    if (opened?.empty) titleRef.current?.focus();
  }, [opened]);

  if (!opened || opened.id !== routeId) return null;
  const noteId = opened.id;

  const saveContent = (value: RichTextValue) => {
    useNotesStore.getState().updateNote(noteId, { content: typeof value === "string" ? value : JSON.stringify(value) });
  };

  return (
    <div data-slot="note-editor-page" className="flex h-full min-h-0 animate-in flex-col duration-200 fade-in">
      <header className="flex h-14 shrink-0 items-center gap-2 px-4">
        {/* The screen's heading for those who move by headings; the title field below shows the note's name. */}
        <h1 className="sr-only">{t("notes.title")}</h1>
        <Button type="button" variant="ghost" size="icon" aria-label={t("common.back")} onClick={() => navigate("/notes")}>
          <ArrowLeftIcon />
        </Button>
        <input
          ref={titleRef}
          aria-label={t("notes.untitled")}
          placeholder={t("notes.untitled")}
          value={title}
          onChange={(event) => {
            setTitle(event.currentTarget.value);
            useNotesStore.getState().updateNote(noteId, { title: event.currentTarget.value });
          }}
          className="min-w-0 flex-1 border-0 bg-transparent text-lg font-semibold outline-none placeholder:text-muted-foreground"
        />
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button type="button" variant="ghost" size="icon" aria-label={t("common.more")}>
              <EllipsisVerticalIcon />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end">
            <DropdownMenuItem
              variant="destructive"
              onSelect={() => {
                useNotesStore.getState().deleteNote(noteId);
                navigate("/notes", { replace: true });
              }}
            >
              <Trash2Icon /> {t("notes.deleteNote")}
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </header>
      <MinimalRichTextEditor
        key={noteId}
        value={opened.initialValue}
        onChange={saveContent}
        output="json"
        placeholder={t("notes.startWriting")}
        throttleDelay={500}
        className="min-h-0 flex-1 rounded-none border-x-0 border-b-0 shadow-none"
        editorContentClassName="overflow-y-auto"
      />
      <PageToastOutlet />
    </div>
  );
}

/** The page as the application's routes load it. */
export default routedPage(NoteEditorPage, "NoteEditorPage");
