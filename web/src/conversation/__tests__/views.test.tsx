import { configure, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/shell/i18n";
import { ChatMessageView } from "../chat-message-view";
import { ConversationSidebar, groupByAge, type ConversationSidebarProps } from "../conversation-sidebar";
import { fileSizeText, mimeTypeForPath } from "../options";
import { readableName, toolValueText, ToolActivityCard } from "../tool-activity-card";
import type { ChatMessage, Conversation } from "../types";

// Menus, dialogs and typing take their time on a busy machine; no step here waits on the clock.
const UI_TEST_TIMEOUT = 60_000;
configure({ asyncUtilTimeout: 20_000 });

const wrap = (ui: React.ReactNode) => render(<I18nProvider>{ui}</I18nProvider>);

describe("age groups", () => {
  // Local wall-clock times, as the grouping uses local midnight.
  const now = new Date(2026, 5, 15, 10, 0);
  const at = (day: number, hour: number) => new Date(2026, 5, day, hour, 0).toISOString();
  const conversation = (id: string, updatedAt: string): Conversation => ({ id, title: id, createdAt: updatedAt, updatedAt });

  it("puts yesterday evening in the previous 7 days and 7 calendar days ago in Earlier", () => {
    const groups = groupByAge(
      [
        conversation("today", at(15, 0)),
        conversation("yesterday", at(14, 22)),
        conversation("six", at(9, 0)),
        conversation("seven", at(8, 23)),
      ],
      now,
    );
    expect(groups.map(([label, list]) => [label, list.map((c) => c.id)])).toEqual([
      ["Today", ["today"]],
      ["Previous 7 days", ["yesterday", "six"]],
      ["Earlier", ["seven"]],
    ]);
  });
});

describe("ConversationSidebar", () => {
  const props = (overrides: Partial<ConversationSidebarProps> = {}): ConversationSidebarProps => ({
    conversations: [
      { id: "a", title: "Alpha", projectId: "p", createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" },
      { id: "b", title: "Beta", createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" },
    ],
    projects: [
      { id: "p", name: "Trips", createdAt: "", updatedAt: "" },
      { id: "q", name: "Empty", createdAt: "", updatedAt: "" },
    ],
    activeConversationId: "b",
    searchQuery: "",
    onSearchQueryChange: vi.fn(),
    onNewConversation: vi.fn(),
    onSelectConversation: vi.fn(),
    onRenameConversation: vi.fn(),
    onDeleteConversation: vi.fn(),
    onMoveConversation: vi.fn(),
    onCreateProject: vi.fn(async () => true),
    onRenameProject: vi.fn(async () => true),
    onDeleteProject: vi.fn(),
    isLoading: false,
    error: null,
    onRetry: vi.fn(),
    ...overrides,
  });

  it("lists projects with their conversations and hides project groups without matches while searching", () => {
    const { rerender } = wrap(<ConversationSidebar {...props()} />);
    const trips = screen.getByText("Trips").closest("li")!;
    expect(within(trips).getByText("Alpha")).toBeInTheDocument();
    expect(screen.getByText("Start a chat in this project")).toBeInTheDocument();

    rerender(
      <I18nProvider>
        <ConversationSidebar {...props({ searchQuery: "bet", conversations: [props().conversations[1]] })} />
      </I18nProvider>,
    );
    expect(screen.queryByText("Trips")).toBeNull();
    expect(screen.queryByText("Empty")).toBeNull();
    expect(screen.getByText("Beta")).toBeInTheDocument();
  });

  it(
    "renames inline only with a non-blank title and cancels on Escape",
    async () => {
      const user = userEvent.setup();
      const given = props();
      wrap(<ConversationSidebar {...given} />);
      const rename = async () => {
        await user.click(screen.getByRole("button", { name: "More options for Beta" }));
        await user.click(await screen.findByRole("menuitem", { name: "Rename" }));
        return screen.findByRole("textbox", { name: "Conversation title" });
      };
      let field = await rename();
      await user.clear(field);
      await user.type(field, "   {Enter}");
      expect(given.onRenameConversation).not.toHaveBeenCalled();
      field = await rename();
      await user.type(field, " two{Escape}");
      expect(given.onRenameConversation).not.toHaveBeenCalled();
      field = await rename();
      await user.clear(field);
      await user.type(field, "  Gamma {Enter}");
      expect(given.onRenameConversation).toHaveBeenCalledWith("b", "Gamma");
    },
    UI_TEST_TIMEOUT,
  );

  it(
    "deletes a conversation or a project only after its confirmation",
    async () => {
      const user = userEvent.setup();
      const given = props();
      wrap(<ConversationSidebar {...given} />);
      const cases = [
        {
          menu: "More options for Beta",
          item: "Delete",
          confirm: "Delete",
          text: /“Beta” and its message history/,
          call: given.onDeleteConversation,
          id: "b",
        },
        {
          menu: "More options for Trips",
          item: "Delete project?",
          confirm: "Delete project?",
          text: /“Trips” will be deleted/,
          call: given.onDeleteProject,
          id: "p",
        },
      ];
      for (const c of cases) {
        await user.click(screen.getByRole("button", { name: c.menu }));
        await user.click(await screen.findByRole("menuitem", { name: c.item }));
        let dialog = await screen.findByRole("alertdialog");
        expect(dialog).toHaveTextContent(c.text);
        await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
        expect(c.call).not.toHaveBeenCalled();

        await user.click(screen.getByRole("button", { name: c.menu }));
        await user.click(await screen.findByRole("menuitem", { name: c.item }));
        dialog = await screen.findByRole("alertdialog");
        await user.click(within(dialog).getByRole("button", { name: c.confirm }));
        expect(c.call).toHaveBeenCalledWith(c.id);
        expect(screen.queryByRole("alertdialog")).toBeNull();
      }
    },
    UI_TEST_TIMEOUT,
  );

  it("shows a load failure with a retry", async () => {
    const given = props({ error: "Request failed (500)" });
    wrap(<ConversationSidebar {...given} />);
    expect(screen.getByText("Couldn’t load conversations")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(given.onRetry).toHaveBeenCalled();
  });
});

describe("ChatMessageView", () => {
  const failed: ChatMessage = {
    id: "assistant-1",
    conversationId: "c",
    role: "assistant",
    content: "",
    attachments: [],
    tools: [],
    status: "error",
    error: "quota exceeded",
    requestedModel: "brond",
    reasoningEffort: "xhigh",
    createdAt: "2026-01-01T00:00:00Z",
  };

  it("shows a reply that failed before any text with the alert and send again, but no copy", async () => {
    const onRetry = vi.fn();
    wrap(<ChatMessageView message={failed} onRetry={onRetry} />);
    expect(screen.getByText("Response interrupted")).toBeInTheDocument();
    expect(screen.getByText("quota exceeded")).toBeInTheDocument();
    expect(screen.getByText("Pro")).toBeInTheDocument();
    expect(screen.getByText("Extra high reasoning")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Copy" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Send again" }));
    expect(onRetry).toHaveBeenCalledWith("assistant-1");
  });

  it("shows a user's text as plain text, never as markup", () => {
    const user: ChatMessage = { ...failed, id: "u", role: "user", status: "complete", content: "**not bold** <b>x</b>\nline two" };
    const { container } = wrap(<ChatMessageView message={user} onRetry={vi.fn()} />);
    expect(container.querySelector("strong, b")).toBeNull();
    expect(container.querySelector("p")?.textContent).toBe("**not bold** <b>x</b>\nline two");
  });
});

describe("ToolActivityCard", () => {
  it.each([
    ["browser_snapshot", "Browser snapshot"],
    ["openApp", "Open App"],
    ["fs--read__file", "Fs read file"],
  ])("names %s as %s", (name, title) => {
    expect(readableName(name)).toBe(title);
  });

  it("cuts a long JSON value at 3,000 characters and shows details on request", async () => {
    const big = { text: "x".repeat(10_000) };
    const shown = toolValueText(big)!;
    expect(shown).toHaveLength(3002);
    expect(shown.endsWith("\n…")).toBe(true);
    expect(toolValueText("")).toBeUndefined();
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(toolValueText(cyclic)).toBe("[object Object]");

    render(<ToolActivityCard tool={{ id: "t", name: "read_file", status: "error", error: "denied", input: { path: "/x" } }} />);
    expect(screen.getByText("Read file")).toBeInTheDocument();
    expect(screen.getByText("Failed")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Show details" }));
    expect(screen.getByText("denied")).toBeInTheDocument();
    expect(screen.getByText(/"path": "\/x"/)).toBeInTheDocument();
  });
});

describe("attachment helpers", () => {
  it.each([
    ["/a/b/Report.PDF", "application/pdf"],
    ["/a/notes.yml", "application/yaml"],
    ["/a/archive.tar.gz", undefined],
    ["/a/Makefile", undefined],
  ])("MIME type of %s is %s", (path, type) => {
    expect(mimeTypeForPath(path)).toBe(type);
  });

  it.each([
    [undefined, undefined],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [10_485_759, "10.0 MB"],
    [10_485_760, "10 MB"],
  ])("size %s reads %s", (size, text) => {
    expect(fileSizeText(size)).toBe(text);
  });
});
