import { useMemo } from "react";
import { createPersistedStore, isRecord, mergeArray } from "../shared/persisted-store";
import { hasId, isString, newId, nowIso, removeById, updateById } from "../shared/records";

export interface Note {
  id: string;
  title: string;
  /** The editor's document tree as JSON text; older or foreign content may be HTML. */
  content: string;
  createdAt: string;
  updatedAt: string;
}

export type NotePatch = Partial<Pick<Note, "title" | "content">>;

export interface NotesState {
  notes: Note[];
  createNote: () => Note;
  updateNote: (id: string, patch: NotePatch) => void;
  deleteNote: (id: string) => void;
  getNote: (id: string) => Note | undefined;
}

export const NOTES_STORAGE_KEY = "ulmio:notes";

function isNote(value: unknown): value is Note {
  return (
    isRecord(value) &&
    isString(value.id) &&
    isString(value.title) &&
    isString(value.content) &&
    isString(value.createdAt) &&
    isString(value.updatedAt)
  );
}

export const useNotesStore = createPersistedStore<NotesState, { notes: Note[] }>(
  () => ({ notes: [] }) as unknown as NotesState,
  (set, get) => ({
    notes: [],
    createNote: () => {
      const now = nowIso();
      const note: Note = { id: newId(), title: "", content: "", createdAt: now, updatedAt: now };
      set((state) => ({ notes: [note, ...state.notes] }));
      return note;
    },
    updateNote: (id, patch) => {
      if (!hasId(get().notes, id)) return;
      const changes: NotePatch = {};
      if (patch.title !== undefined) changes.title = patch.title;
      if (patch.content !== undefined) changes.content = patch.content;
      const updatedAt = nowIso();
      set((state) => ({ notes: updateById(state.notes, id, (note) => ({ ...note, ...changes, updatedAt })) }));
    },
    deleteNote: (id) => set((state) => ({ notes: removeById(state.notes, id) })),
    getNote: (id) => get().notes.find((note) => note.id === id),
  }),
  {
    key: NOTES_STORAGE_KEY,
    pick: (state) => ({ notes: state.notes }),
    merge: (stored, initial) => {
      const notes = mergeArray(stored, "notes", initial.notes, isNote);
      return { state: { ...initial, notes: notes.value }, damaged: notes.damaged };
    },
  },
);

/** All notes by `updatedAt`, latest first; equal instants keep the store's order. */
export function sortNotes(notes: readonly Note[]): Note[] {
  return notes
    .map((note, index) => ({ note, index, time: Date.parse(note.updatedAt) }))
    .sort((a, b) => b.time - a.time || a.index - b.index)
    .map((entry) => entry.note);
}

export function useSortedNotes(): Note[] {
  const notes = useNotesStore((state) => state.notes);
  return useMemo(() => sortNotes(notes), [notes]);
}
