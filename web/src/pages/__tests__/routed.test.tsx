import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { I18nProvider } from "@/shell/i18n";
import { useNotesStore } from "../notes/store";
import { notify } from "../shared/notify";
import NotesListRoute from "../notes/NotesListPage";
import NoteEditorRoute from "../notes/NoteEditorPage";
import HomeRoute from "../home/HomeScreen";

const toast = vi.hoisted(() => ({ success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() }));
vi.mock("@/shell/toaster", () => ({ toast }));
vi.mock("@clerk/react", () => ({ useUser: () => ({ user: { firstName: "Ada" } }) }));

function Where() {
  return <div data-testid="location">{useLocation().pathname}</div>;
}

function renderAt(path: string) {
  return render(
    <I18nProvider>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/" element={<HomeRoute />} />
          <Route path="/notes" element={<NotesListRoute />} />
          <Route path="/notes/:id" element={<NoteEditorRoute />} />
        </Routes>
        <Where />
      </MemoryRouter>
    </I18nProvider>,
  );
}

beforeEach(() => {
  localStorage.setItem("ulmio:interface-locale", "en");
  useNotesStore.setState({ notes: [] });
});

describe("the pages inside the application's routes", () => {
  it("take navigation and the note id from the router", async () => {
    renderAt("/notes");
    const user = userEvent.setup();
    await user.click(screen.getAllByRole("button", { name: "New note" })[0]);
    const id = useNotesStore.getState().notes[0].id;
    await waitFor(() => expect(screen.getByTestId("location").textContent).toBe(`/notes/${id}`));
    expect(await screen.findByRole("textbox", { name: "Untitled note" })).toBeInTheDocument();
  });

  it("raise their toasts through the application's toaster and greet the signed-in user", async () => {
    renderAt("/");
    expect(await screen.findByRole("heading", { name: /, Ada$/ })).toBeInTheDocument();
    notify({ kind: "error", title: "Storage is full", description: "kept", position: "bottom-right" });
    expect(toast.error).toHaveBeenCalledWith("Storage is full", { description: "kept", position: "bottom-right" });
  });
});
