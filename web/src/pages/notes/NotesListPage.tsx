import type { KeyboardEvent } from "react";
import { NotebookPenIcon, PlusIcon, Trash2Icon } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { usePageNavigation } from "../shared/navigation";
import { PageHeader } from "../shared/page-header";
import { relativeTimeFrom } from "../shared/relative-time";
import { PageToastOutlet } from "../shared/toast-outlet";
import { notePreviewText } from "./preview";
import { useNotesStore, useSortedNotes, type Note } from "./store";
import { routedPage } from "../shared/routed-page";

function useCreateAndOpen() {
  const createNote = useNotesStore((state) => state.createNote);
  const { navigate } = usePageNavigation();
  return () => navigate(`/notes/${createNote().id}`);
}

function NotesEmptyState({ onCreate }: { onCreate: () => void }) {
  const { t } = useI18n();
  return (
    <div
      data-slot="notes-empty"
      className="flex flex-1 animate-in flex-col items-center justify-center gap-3 p-12 text-center duration-400 fade-in slide-in-from-bottom-4"
    >
      <div className="flex size-14 items-center justify-center rounded-2xl bg-muted">
        <NotebookPenIcon className="size-6 text-muted-foreground" aria-hidden />
      </div>
      <p className="font-semibold">{t("notes.emptyTitle")}</p>
      <p className="text-sm text-muted-foreground">{t("notes.captureFirst")}</p>
      <Button type="button" variant="outline" onClick={onCreate}>
        <PlusIcon /> {t("notes.newNote")}
      </Button>
    </div>
  );
}

function NoteCard({ note }: { note: Note }) {
  const { t, locale } = useI18n();
  const { navigate } = usePageNavigation();
  const deleteNote = useNotesStore((state) => state.deleteNote);
  const open = () => navigate(`/notes/${note.id}`);
  const preview = notePreviewText(note.content);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      open();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      data-slot="note-card"
      onClick={open}
      onKeyDown={onKeyDown}
      className="group relative flex animate-in flex-col gap-1 rounded-2xl border bg-card p-4 text-left fade-in slide-in-from-bottom-2 hover:bg-muted/40 focus-visible:ring-[3px] focus-visible:ring-ring focus-visible:outline-none"
    >
      <p className="truncate pr-8 font-medium">{note.title || t("notes.untitled")}</p>
      <p className="line-clamp-2 text-sm text-muted-foreground">{preview || t("notes.emptyNote")}</p>
      <p className="text-xs text-muted-foreground">{relativeTimeFrom(note.updatedAt, locale)}</p>
      <Button
        type="button"
        variant="ghost"
        size="icon-sm"
        aria-label={t("common.delete")}
        className="absolute top-2 right-2 opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
        onClick={(event) => {
          event.stopPropagation();
          deleteNote(note.id);
        }}
      >
        <Trash2Icon />
      </Button>
    </div>
  );
}

export function NotesListPage() {
  const { t } = useI18n();
  const notes = useSortedNotes();
  const createAndOpen = useCreateAndOpen();
  return (
    <div data-slot="notes-list-page" className="flex h-full min-h-0 flex-col">
      <PageHeader
        title={t("notes.title")}
        backTo="/"
        actions={
          <Button type="button" size="icon" aria-label={t("notes.newNote")} onClick={createAndOpen}>
            <PlusIcon />
          </Button>
        }
      />
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto px-4 pb-6">
        {notes.length === 0 ? (
          <NotesEmptyState onCreate={createAndOpen} />
        ) : (
          <div className="grid animate-in gap-3 fade-in">
            {notes.map((note) => (
              <NoteCard key={note.id} note={note} />
            ))}
          </div>
        )}
      </div>
      <PageToastOutlet />
    </div>
  );
}

/** The page as the application's routes load it. */
export default routedPage(NotesListPage, "NotesListPage");
