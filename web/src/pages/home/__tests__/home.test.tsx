import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nProvider } from "@/shell/i18n";
import { PageNavigationProvider } from "../../shared/navigation";
import { useNotesStore } from "../../notes/store";
import { HomeScreen } from "../HomeScreen";
import { connectHomeSources, greetingKey, greetingLine, homeSources } from "../../shared/home-sources";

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
  const original = homeSources();
  beforeEach(() => {
    useNotesStore.setState({ notes: [] });
    localStorage.clear();
    connectHomeSources(original);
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
    for (const caption of [
      "Notes 0 notes",
      "Tasks 0 tasks",
      "Health 0 entries",
      "Finance 0 transactions",
      "Images 0 images",
      "Memories 0 memories",
    ]) {
      expect(screen.getByRole("button", { name: caption })).toBeInTheDocument();
    }
    useNotesStore.getState().createNote();
    expect(await screen.findByRole("button", { name: "Notes 1 note" })).toBeInTheDocument();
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
    await user.click(screen.getByRole("button", { name: /^Finance/ }));
    expect(navigate).toHaveBeenLastCalledWith("/finances");
  });

  it("shows the date with its day", () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 16, 9, 0), toFake: ["Date"] });
    try {
      renderHome();
      expect(screen.getByText("Wednesday, December 16")).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it("counts the connections the hub lists, and says so when there are none", () => {
    const { view } = renderHome();
    expect(screen.getByText("0 active")).toBeInTheDocument();
    expect(screen.getByText("No services connected yet")).toBeInTheDocument();
    view.unmount();

    connectHomeSources({
      useConnectedServices: () => [
        { id: "c1", name: "Slack" },
        { id: "c2", name: "notion" },
      ],
    });
    renderHome();
    expect(screen.getByText("2 active")).toBeInTheDocument();
    expect(screen.getByTitle("Slack")).toHaveTextContent("S");
    expect(screen.getByTitle("notion")).toHaveTextContent("N");
  });
});
