import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nProvider } from "@/shell/i18n";
import { PageNavigationProvider } from "../../shared/navigation";
import { useNotesStore } from "../../notes/store";
import { HomeScreen } from "../HomeScreen";
import { greetingKey, greetingLine } from "../../shared/home-sources";

describe("the greeting", () => {
  it.each([
    { time: [11, 59], key: "home.greetingMorning" },
    { time: [12, 0], key: "home.greetingAfternoon" },
    { time: [16, 59], key: "home.greetingAfternoon" },
    { time: [17, 0], key: "home.greetingEvening" },
    { time: [0, 0], key: "home.greetingMorning" },
  ])("at $time reads $key", ({ time, key }) => {
    expect(greetingKey(new Date(2026, 11, 16, time[0], time[1]).getHours())).toBe(key);
  });

  it.each([
    { name: "Ada", line: "Good morning, Ada" },
    { name: undefined, line: "Good morning, there" },
    { name: null, line: "Good morning, there" },
    { name: "", line: "Good morning" },
  ])("with the first name $name reads $line", ({ name, line }) => {
    expect(greetingLine("Good morning", name, "there")).toBe(line);
  });
});

describe("the home screen", () => {
  beforeEach(() => {
    useNotesStore.setState({ notes: [] });
    localStorage.clear();
  });

  function renderHome() {
    const navigate = vi.fn();
    const view = render(
      <I18nProvider>
        <PageNavigationProvider value={{ navigate, params: {} }}>
          <HomeScreen />
        </PageNavigationProvider>
      </I18nProvider>,
    );
    return { navigate, view };
  }

  it("reads 0 on every tile with empty stores and follows a new note at once", async () => {
    renderHome();
    for (const caption of ["0 Notes", "0 Tasks", "0 Health", "0 Finance", "0 Images", "0 Memories"]) {
      expect(screen.getByRole("button", { name: caption })).toBeInTheDocument();
    }
    useNotesStore.getState().createNote();
    expect(await screen.findByRole("button", { name: "1 Notes" })).toBeInTheDocument();
  });

  it("opens the assistant with the suggestion in the route state, and the tiles' pages", async () => {
    const { navigate } = renderHome();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: /Brief me on today's emails/ }));
    expect(navigate).toHaveBeenLastCalledWith("/agent", { state: { prompt: "Brief me on today's emails" } });
    await user.click(screen.getByRole("button", { name: /Continue our last conversation/ }));
    expect(navigate).toHaveBeenLastCalledWith("/agent", { state: { continueLast: true } });
    await user.click(screen.getByRole("button", { name: /Open Ulmio/ }));
    expect(navigate).toHaveBeenLastCalledWith("/agent");
    await user.click(screen.getByRole("button", { name: "0 Finance" }));
    expect(navigate).toHaveBeenLastCalledWith("/finances");
  });
});
