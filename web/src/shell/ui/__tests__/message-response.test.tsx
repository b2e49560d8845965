import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { loadMarkdown, MessageResponse } from "../message-response";

describe("MessageResponse before and after the renderer loads", () => {
  it("shows the text as text until the renderer has loaded, then as Markdown", async () => {
    const source = 'Plan: **sort** the files <img src=x onerror="alert(1)">';
    const { container, unmount } = render(<MessageResponse>{source}</MessageResponse>);
    // The first frame, while the renderer loads: the reply's text, no markup of its own.
    expect(container.querySelector("img, strong")).toBeNull();
    expect(container.textContent).toBe(source);

    // Waits on the load itself (slow on a busy machine), then on React taking it in.
    await act(() => loadMarkdown());
    expect(container.querySelector("strong")?.textContent).toBe("sort");
    expect(container.querySelector("img")).toBeNull();
    unmount();

    // Once loaded, a new reply renders at once.
    const again = render(<MessageResponse>{"**now**"}</MessageResponse>);
    expect(again.container.querySelector("strong")?.textContent).toBe("now");
  });
});
