import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const openUrl = vi.fn(async (_url: string) => {});
vi.mock("@/shell/api/opener", () => ({ openUrl: (url: string) => openUrl(url) }));

const { MessageResponse, safeLinkUrl } = await import("../markdown");

beforeEach(() => openUrl.mockClear());

describe("MessageResponse", () => {
  it("shows raw HTML as text and runs none of it", () => {
    const { container } = render(
      <MessageResponse>{'Hello <img src=x onerror="alert(1)"> <script>alert(2)</script> <b>bold</b>'}</MessageResponse>,
    );
    expect(container.querySelector("img, script, b")).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(container.textContent).toContain("<b>bold</b>");
  });

  it.each([
    ["[x](javascript:alert(1))"],
    ["[x](JaVaScRiPt:alert(1))"],
    ["[x](data:text/html,<script>alert(1)</script>)"],
    ["[x](file:///etc/passwd)"],
    ["[x](/relative/path)"],
    ["[x](vbscript:msgbox)"],
  ])("renders %s without a link", (source) => {
    const { container } = render(<MessageResponse>{source}</MessageResponse>);
    expect(container.querySelector("a")).toBeNull();
    expect(screen.getByText("x")).toBeInTheDocument();
  });

  it("opens http(s) and mailto links through the opener without navigating", async () => {
    render(<MessageResponse>{"See [the docs](https://example.org/a?b=1) or [mail](mailto:a@b.c)"}</MessageResponse>);
    const link = screen.getByRole("link", { name: "the docs" });
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(openUrl).toHaveBeenCalledWith("https://example.org/a?b=1");
    await userEvent.click(screen.getByRole("link", { name: "mail" }));
    expect(openUrl).toHaveBeenLastCalledWith("mailto:a@b.c");
  });

  it("highlights code, typesets math and keeps a streaming diagram as source", () => {
    const { container } = render(
      <MessageResponse isAnimating>
        {"```ts\nconst a = 1;\n```\n\n$$x^2$$\n\n```mermaid\ngraph TD; A-->B\n```\n\n**unfinished"}
      </MessageResponse>,
    );
    expect(container.querySelector("code.hljs.language-ts .hljs-keyword")?.textContent).toBe("const");
    expect(container.querySelector(".katex")).not.toBeNull();
    expect(container.querySelector("code.language-mermaid")?.textContent).toContain("A-->B");
    expect(container.querySelector("strong")?.textContent).toBe("unfinished");
  });

  it("refuses KaTeX's trusted commands", () => {
    const { container } = render(<MessageResponse>{"$$\\href{javascript:alert(1)}{x}$$"}</MessageResponse>);
    expect(container.querySelector("a")).toBeNull();
  });

  it("ends a streamed reply drawn as the same reply shown whole, diagrams drawn only once it is complete", () => {
    const reply =
      "## Plan\n\nFirst **look**, then [ask](https://example.org).\n\n1. Open.\n\n2. Move.\n   - keep\n\n" +
      "```mermaid\ngraph TD; A-->B\n```\n\n| a | b |\n|---|---|\n| 1 | $x^2$ |\n\n> Quote\n\n```sh\nls -l\n```\n\nDone.";
    // Whitespace between elements is not drawn; the cut reply may place it differently.
    const html = (element: Element) => element.innerHTML.replace(/>\s+</g, "><");
    const whole = render(<MessageResponse>{reply}</MessageResponse>).container;
    const streamed = render(<MessageResponse isAnimating>{""}</MessageResponse>);
    for (let end = 1; end <= reply.length; end += 7) {
      streamed.rerender(<MessageResponse isAnimating>{reply.slice(0, end)}</MessageResponse>);
    }
    streamed.rerender(<MessageResponse isAnimating>{reply}</MessageResponse>);
    expect(streamed.container.querySelector("[data-slot=markdown-diagram-source]")).toBeNull();
    expect(streamed.container.querySelector("code.language-mermaid")).not.toBeNull();
    streamed.rerender(<MessageResponse>{reply}</MessageResponse>);
    expect(html(streamed.container)).toBe(html(whole));
    expect(streamed.container.querySelector("[data-slot=markdown-diagram-source]")).not.toBeNull();
  });
});

describe("safeLinkUrl", () => {
  it.each([
    ["https://a.b/c", "https://a.b/c"],
    [" HTTP://A.B ", "http://a.b/"],
    ["mailto:x@y.z", "mailto:x@y.z"],
    ["javascript:alert(1)", undefined],
    ["https://", undefined],
    ["streamdown:incomplete-link", undefined],
  ])("%j gives %j", (url, expected) => {
    expect(safeLinkUrl(url)).toBe(expected);
  });
});
