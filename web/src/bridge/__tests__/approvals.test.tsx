import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/shell/i18n";
import { ApprovalDialog } from "../approval-dialog";
import {
  denyAllApprovals,
  MAX_APPROVAL_EXTENSIONS,
  requestApproval,
  resetApprovals,
  useApprovalStore,
  waitingApprovalIds,
} from "../approvals";

const shownId = () => useApprovalStore.getState().pending?.id ?? null;
/** Records each outcome as it arrives. */
function track(promise: Promise<boolean>) {
  const box: { value?: boolean } = {};
  void promise.then((v) => (box.value = v));
  return box;
}

beforeEach(() => {
  vi.useFakeTimers();
  resetApprovals();
});
afterEach(() => {
  resetApprovals();
  vi.useRealTimers();
});

describe("the approval queue", () => {
  it("numbers requests from confirm-1 and shows one at a time in the order asked", async () => {
    const first = track(requestApproval("fs:write", "Write file", "a"));
    const second = track(requestApproval("os:typeText", "Type", "b"));
    expect(shownId()).toBe("confirm-1");
    expect(waitingApprovalIds()).toEqual(["confirm-2"]);

    useApprovalStore.getState().approve();
    await vi.advanceTimersByTimeAsync(0);
    expect(first.value).toBe(true);
    expect(shownId()).toBe("confirm-2");

    useApprovalStore.getState().deny();
    await vi.advanceTimersByTimeAsync(0);
    expect(second.value).toBe(false);
    expect(shownId()).toBeNull();
  });

  describe("time-outs", () => {
    it.each([
      [undefined, 30_000],
      [0, 1_000],
      [500, 1_000],
      [300_000, 300_000],
    ])("given %s ms, denies %i ms after it is shown", async (timeout, effective) => {
      const outcome = track(requestApproval("fs:write", "d", "x", timeout));
      await vi.advanceTimersByTimeAsync(effective - 1);
      expect(outcome.value).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(outcome.value).toBe(false);
    });

    it("counts the second request's time from when it is shown", async () => {
      const first = track(requestApproval("fs:write", "d", "1"));
      const second = track(requestApproval("fs:write", "d", "2"));
      await vi.advanceTimersByTimeAsync(20_000);
      useApprovalStore.getState().approve();
      await vi.advanceTimersByTimeAsync(29_999);
      expect(first.value).toBe(true);
      expect(second.value).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(second.value).toBe(false);
    });
  });

  it("restarts the shown question's full time on the user's activity, a limited number of times", async () => {
    const outcome = track(requestApproval("fs:write", "d", "x"));
    for (let round = 0; round < MAX_APPROVAL_EXTENSIONS; round++) {
      await vi.advanceTimersByTimeAsync(29_000);
      useApprovalStore.getState().extend();
    }
    expect(outcome.value).toBeUndefined();
    // One press too many gives no more time: the last restart's 30 s run out.
    await vi.advanceTimersByTimeAsync(29_000);
    useApprovalStore.getState().extend();
    expect(outcome.value).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(outcome.value).toBe(false);
    expect(useApprovalStore.getState().pending).toBeNull();
  });

  describe("withdrawal through the signal", () => {
    it("answers false at once and queues nothing when the signal already fired", async () => {
      const controller = new AbortController();
      controller.abort();
      await expect(requestApproval("fs:write", "d", "x", undefined, controller.signal)).resolves.toBe(false);
      expect(shownId()).toBeNull();
    });

    it("removes a waiting request without ever showing it", async () => {
      const controller = new AbortController();
      const first = track(requestApproval("fs:write", "d", "1"));
      const second = track(requestApproval("fs:write", "d", "2", undefined, controller.signal));
      controller.abort();
      await vi.advanceTimersByTimeAsync(0);
      expect(second.value).toBe(false);
      expect(waitingApprovalIds()).toEqual([]);
      expect(shownId()).toBe("confirm-1");
      expect(first.value).toBeUndefined();
    });

    it("moves on to the next request when the shown one's signal fires", async () => {
      const controller = new AbortController();
      const first = track(requestApproval("fs:write", "d", "1", undefined, controller.signal));
      track(requestApproval("fs:write", "d", "2"));
      controller.abort();
      await vi.advanceTimersByTimeAsync(0);
      expect(first.value).toBe(false);
      expect(shownId()).toBe("confirm-2");
    });

    it("keeps the first outcome: a signal after the answer changes nothing", async () => {
      const controller = new AbortController();
      const outcome = track(requestApproval("fs:write", "d", "1", undefined, controller.signal));
      useApprovalStore.getState().approve();
      controller.abort();
      await vi.advanceTimersByTimeAsync(0);
      expect(outcome.value).toBe(true);
    });
  });

  it("denyAllApprovals denies the shown and every waiting request and shows nothing", async () => {
    const outcomes = [1, 2, 3].map((n) => track(requestApproval("fs:write", "d", String(n))));
    denyAllApprovals();
    await vi.advanceTimersByTimeAsync(0);
    expect(outcomes.map((o) => o.value)).toEqual([false, false, false]);
    expect(shownId()).toBeNull();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shownId()).toBeNull();
  });
});

describe("the approval dialog", () => {
  const renderDialog = () =>
    render(
      <I18nProvider>
        <ApprovalDialog />
      </I18nProvider>,
    );

  it("renders nothing while no request is shown", () => {
    renderDialog();
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  describe("given a write request", () => {
    it("shows the label, description, detail and a countdown that goes down each second", async () => {
      void requestApproval("fs:write", "Write file", "Write to: /p/a.txt\nContent length: 3 chars");
      renderDialog();
      const dialog = screen.getByRole("alertdialog");
      expect(dialog).toHaveTextContent("Agent wants to: Write File");
      expect(dialog).toHaveTextContent("Write file");
      expect(dialog).toHaveTextContent("Write to: /p/a.txt");
      expect(dialog).toHaveTextContent("Automatically denying in 30s");
      await act(() => vi.advanceTimersByTimeAsync(3_000));
      expect(dialog).toHaveTextContent("Automatically denying in 27s");
    });

    describe("when the user answers", () => {
      beforeEach(() => vi.useRealTimers());

      it("Allow approves and closes the dialog", async () => {
        const outcome = requestApproval("fs:write", "Write file", "x");
        renderDialog();
        await userEvent.click(screen.getByRole("button", { name: "Allow" }));
        await expect(outcome).resolves.toBe(true);
        expect(screen.queryByRole("alertdialog")).toBeNull();
      });

      it("the Escape key denies", async () => {
        const outcome = requestApproval("fs:write", "Write file", "x");
        renderDialog();
        await userEvent.keyboard("{Escape}");
        await expect(outcome).resolves.toBe(false);
      });
    });
  });

  it.each([
    ["fs:grantAccess", "Grant folder access", "Agent wants to: Access a Folder"],
    ["os:typeText", "Type text at cursor", "Agent wants to: Type Text"],
    ["os:closeApp", "Close application", "Agent wants to: Close Application"],
    ["fs:writePdf", "Write PDF file", "Agent wants to: Write PDF File"],
    ["some:newMethod", "Do something new", "Agent wants to: Do something new"],
  ])("titles %s in plain words, never by its id, with Deny and Allow", (method, description, title) => {
    void requestApproval(method, description, "detail");
    renderDialog();
    expect(screen.getByRole("alertdialog")).toHaveTextContent(title);
    expect(screen.getByRole("alertdialog")).not.toHaveTextContent(method);
    expect(screen.getByRole("button", { name: "Deny" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Allow" })).toBeInTheDocument();
  });

  it("asks to act with Cancel and Continue and counts down from 300", () => {
    void requestApproval("browser:ask_user", "Browser needs your help", "Log in", 300_000);
    renderDialog();
    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveTextContent("Agent wants to: Browser Assistance");
    expect(dialog).toHaveTextContent("Automatically denying in 300s");
    expect(screen.getByRole("button", { name: "Cancel" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Continue" })).toBeInTheDocument();
  });

  it("counts down afresh when a key is pressed in the dialog", async () => {
    const outcome = track(requestApproval("fs:write", "Write file", "x"));
    renderDialog();
    const dialog = screen.getByRole("alertdialog");
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(dialog).toHaveTextContent("Automatically denying in 10s");
    await act(async () => {
      dialog.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", bubbles: true }));
    });
    expect(dialog).toHaveTextContent("Automatically denying in 30s");
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(outcome.value).toBeUndefined();
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(outcome.value).toBe(false);
  });

  it("closes when the request is withdrawn", async () => {
    const controller = new AbortController();
    void requestApproval("fs:write", "Write file", "x", undefined, controller.signal);
    renderDialog();
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    await act(async () => controller.abort());
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});
