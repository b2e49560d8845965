// Code that runs inside the page (main world). It is shipped as the source text of
// `installRuntime`, so the function must stay self-contained: no imports, no outer names.

export interface SnapshotOptions {
  interactive: boolean;
  urls: boolean;
  compact: boolean;
  depth: number | null;
  nextRef: number;
}

export interface RefInfo {
  role: string;
  name: string;
  nth?: number;
}

export interface SnapshotResult {
  text: string;
  refs: Record<string, RefInfo>;
  nextRef: number;
  elements: number;
}

export interface PageRuntime {
  snapshot(root: Element | null, opts: SnapshotOptions): SnapshotResult;
  resolve(ref: string): Element | null;
}

export function installRuntime(): PageRuntime {
  const KEY = Symbol.for("brixel.runtime.v1");
  const g = globalThis as unknown as Record<symbol, PageRuntime | undefined>;
  const existing = g[KEY];
  if (existing) return existing;

  interface Entry {
    el: WeakRef<Element>;
    role: string;
    name: string;
    nth: number;
  }
  const refOf = new WeakMap<Element, string>();
  const byRef = new Map<string, Entry>();

  const SKIP_TAGS = new Set(["SCRIPT", "STYLE", "NOSCRIPT", "TEMPLATE", "HEAD", "META", "LINK", "TITLE", "BASE"]);
  const INTERACTIVE = new Set([
    "button",
    "link",
    "textbox",
    "searchbox",
    "checkbox",
    "radio",
    "combobox",
    "listbox",
    "option",
    "slider",
    "spinbutton",
    "switch",
    "tab",
    "menuitem",
    "menuitemcheckbox",
    "menuitemradio",
    "treeitem",
    "iframe",
    "clickable",
  ]);
  // Roles whose accessible name comes from their content: their text is shown as the name.
  const NAME_FROM_CONTENT = new Set([
    "button",
    "link",
    "heading",
    "cell",
    "columnheader",
    "rowheader",
    "option",
    "tab",
    "menuitem",
    "menuitemcheckbox",
    "menuitemradio",
    "checkbox",
    "radio",
    "switch",
    "treeitem",
    "tooltip",
    "clickable",
    "summary",
  ]);
  // Roles that only group other content; without a name they add nothing in compact mode.
  const STRUCTURAL = new Set([
    "list",
    "listitem",
    "group",
    "region",
    "rowgroup",
    "row",
    "table",
    "form",
    "navigation",
    "main",
    "banner",
    "contentinfo",
    "complementary",
    "article",
    "figure",
    "blockquote",
    "paragraph",
    "section",
  ]);
  const MAX_NAME = 150;

  const collapse = (s: string): string => s.replace(/\s+/g, " ").trim();
  const clip = (s: string, n: number): string => (s.length > n ? s.slice(0, n - 1) + "…" : s);

  function styleOf(el: Element): CSSStyleDeclaration | null {
    try {
      return getComputedStyle(el);
    } catch {
      return null;
    }
  }

  function hiddenSubtree(el: Element, st: CSSStyleDeclaration | null): boolean {
    if (el.getAttribute("aria-hidden") === "true") return true;
    if ((el as HTMLElement).hidden && el.namespaceURI === "http://www.w3.org/1999/xhtml") return true;
    if (!st) return false;
    if (st.display === "none") return true;
    if (el.tagName === "INPUT" && (el as HTMLInputElement).type === "hidden") return true;
    return false;
  }

  function implicitRole(el: Element): string {
    const tag = el.tagName;
    switch (tag) {
      case "A":
      case "AREA":
        return el.hasAttribute("href") ? "link" : "generic";
      case "BUTTON":
      case "SUMMARY":
        return "button";
      case "INPUT": {
        const input = el as HTMLInputElement;
        switch (input.type) {
          case "checkbox":
            return "checkbox";
          case "radio":
            return "radio";
          case "range":
            return "slider";
          case "number":
            return "spinbutton";
          case "search":
            return input.hasAttribute("list") ? "combobox" : "searchbox";
          case "button":
          case "submit":
          case "reset":
          case "image":
          case "file":
            return "button";
          case "color":
          case "date":
          case "datetime-local":
          case "month":
          case "time":
          case "week":
            return "textbox";
          default:
            return input.hasAttribute("list") ? "combobox" : "textbox";
        }
      }
      case "TEXTAREA":
        return "textbox";
      case "SELECT": {
        const sel = el as HTMLSelectElement;
        return sel.multiple || sel.size > 1 ? "listbox" : "combobox";
      }
      case "OPTION":
        return "option";
      case "H1":
      case "H2":
      case "H3":
      case "H4":
      case "H5":
      case "H6":
        return "heading";
      case "IMG":
        return el.getAttribute("alt") === "" ? "none" : "img";
      case "SVG":
      case "svg":
        return el.querySelector(":scope > title") ? "img" : "none";
      case "NAV":
        return "navigation";
      case "MAIN":
        return "main";
      case "HEADER":
        return el.closest("article, aside, main, nav, section") ? "generic" : "banner";
      case "FOOTER":
        return el.closest("article, aside, main, nav, section") ? "generic" : "contentinfo";
      case "ASIDE":
        return "complementary";
      case "FORM":
        return "form";
      case "SECTION":
        return el.hasAttribute("aria-label") || el.hasAttribute("aria-labelledby") ? "region" : "generic";
      case "ARTICLE":
        return "article";
      case "UL":
      case "OL":
      case "MENU":
        return "list";
      case "LI":
        return "listitem";
      case "TABLE":
        return "table";
      case "TR":
        return "row";
      case "TD":
        return "cell";
      case "TH":
        return el.getAttribute("scope") === "row" || el.getAttribute("scope") === "rowgroup" ? "rowheader" : "columnheader";
      case "THEAD":
      case "TBODY":
      case "TFOOT":
        return "rowgroup";
      case "P":
        return "paragraph";
      case "DIALOG":
        return "dialog";
      case "DETAILS":
      case "FIELDSET":
      case "OPTGROUP":
        return "group";
      case "PROGRESS":
        return "progressbar";
      case "METER":
        return "meter";
      case "HR":
        return "separator";
      case "IFRAME":
      case "FRAME":
        return "iframe";
      case "BLOCKQUOTE":
        return "blockquote";
      case "FIGURE":
        return "figure";
      case "CAPTION":
      case "LEGEND":
      case "FIGCAPTION":
      case "LABEL":
        return "generic";
      default:
        break;
    }
    if ((el as HTMLElement).isContentEditable && !(el.parentElement as HTMLElement | null)?.isContentEditable) return "textbox";
    return "generic";
  }

  function roleOf(el: Element): string {
    const explicit = (el.getAttribute("role") || "").trim().split(/\s+/)[0];
    if (explicit) return explicit === "presentation" ? "none" : explicit;
    return implicitRole(el);
  }

  function textOf(node: Node, depth: number): string {
    if (depth > 20) return "";
    if (node.nodeType === Node.TEXT_NODE) return node.textContent || "";
    if (node.nodeType !== Node.ELEMENT_NODE) return "";
    const el = node as Element;
    if (SKIP_TAGS.has(el.tagName)) return "";
    if (el.getAttribute("aria-hidden") === "true") return "";
    const label = el.getAttribute("aria-label");
    if (label && label.trim() && depth > 0) return " " + label + " ";
    if (el.tagName === "IMG") return " " + (el.getAttribute("alt") || "") + " ";
    if (el.tagName === "INPUT" || el.tagName === "TEXTAREA") return " " + ((el as HTMLInputElement).value || "") + " ";
    if (el.tagName === "SELECT") {
      const sel = el as HTMLSelectElement;
      return " " + (sel.selectedOptions[0]?.textContent || "") + " ";
    }
    const st = depth > 0 ? styleOf(el) : null;
    if (st && st.display === "none") return "";
    const kids = el.shadowRoot ? el.shadowRoot.childNodes : el.childNodes;
    let out = "";
    for (const k of Array.from(kids)) out += textOf(k, depth + 1);
    const block = st && st.display !== "inline" && st.display !== "contents";
    return block ? " " + out + " " : out;
  }

  function byIds(el: Element, attr: string): string | null {
    const ids = (el.getAttribute(attr) || "").trim();
    if (!ids) return null;
    const root = el.getRootNode() as Document | ShadowRoot;
    const parts = ids.split(/\s+/).map((id) => {
      const target = root.getElementById ? root.getElementById(id) : document.getElementById(id);
      return target ? textOf(target, 1) : "";
    });
    const s = collapse(parts.join(" "));
    return s || null;
  }

  function labelText(el: Element): string {
    const control = el as HTMLInputElement;
    const labels = control.labels ? Array.from(control.labels) : [];
    const parts = labels.map((l) => {
      // The label's own text, without the control's value inside it.
      let s = "";
      for (const k of Array.from(l.childNodes)) if (k !== el) s += textOf(k, 1);
      return s;
    });
    return collapse(parts.join(" "));
  }

  function nameOf(el: Element, role: string): string {
    const labelled = byIds(el, "aria-labelledby");
    if (labelled) return labelled;
    const aria = collapse(el.getAttribute("aria-label") || "");
    if (aria) return aria;
    const tag = el.tagName;
    if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") {
      const input = el as HTMLInputElement;
      if (tag === "INPUT" && ["button", "submit", "reset"].includes(input.type)) {
        return input.value || (input.type === "submit" ? "Submit" : input.type === "reset" ? "Reset" : "");
      }
      if (tag === "INPUT" && input.type === "image") return collapse(input.alt || input.value || "");
      const fromLabel = labelText(el);
      if (fromLabel) return fromLabel;
      return collapse(el.getAttribute("title") || el.getAttribute("placeholder") || "");
    }
    if (tag === "IMG" || tag === "AREA") return collapse(el.getAttribute("alt") || el.getAttribute("title") || "");
    if (tag === "svg" || tag === "SVG") return collapse(el.querySelector(":scope > title")?.textContent || "");
    if (tag === "FIELDSET") {
      const l = el.querySelector(":scope > legend");
      if (l) return collapse(textOf(l, 1));
    }
    if (tag === "FIGURE") {
      const c = el.querySelector(":scope > figcaption");
      if (c) return collapse(textOf(c, 1));
    }
    if (tag === "TABLE") {
      const c = el.querySelector(":scope > caption");
      if (c) return collapse(textOf(c, 1));
    }
    if (tag === "IFRAME") return collapse(el.getAttribute("title") || el.getAttribute("name") || "");
    if (NAME_FROM_CONTENT.has(role)) {
      const s = collapse(textOf(el, 0));
      if (s) return s;
    }
    return collapse(el.getAttribute("title") || "");
  }

  function isClickable(el: Element, st: CSSStyleDeclaration | null): boolean {
    if (el.hasAttribute("onclick")) return true;
    const tab = el.getAttribute("tabindex");
    if (tab !== null && Number(tab) >= 0) return true;
    if (st && st.cursor === "pointer") {
      const parent = el.parentElement;
      const pst = parent ? styleOf(parent) : null;
      return !pst || pst.cursor !== "pointer";
    }
    return false;
  }

  interface Node_ {
    role: string;
    name: string;
    props: string[];
    ref: string | null;
    value: string | null;
    url: string | null;
    children: Node_[];
    text: string | null; // a plain text line
  }

  function stateProps(el: Element, role: string): string[] {
    const props: string[] = [];
    const aria = (a: string) => el.getAttribute(a);
    if (role === "heading") {
      const m = /^H([1-6])$/.exec(el.tagName);
      const level = aria("aria-level") || (m ? m[1] : null);
      if (level) props.push(`level=${level}`);
    }
    if (role === "checkbox" || role === "radio" || role === "switch" || role === "menuitemcheckbox" || role === "menuitemradio") {
      const input = el as HTMLInputElement;
      const native = el.tagName === "INPUT";
      const mixed = native ? input.indeterminate : aria("aria-checked") === "mixed";
      const checked = native ? input.checked : aria("aria-checked") === "true";
      if (mixed) props.push("checked=mixed");
      else if (checked) props.push("checked");
    }
    if (role === "option" || role === "tab" || role === "treeitem") {
      const selected = el.tagName === "OPTION" ? (el as HTMLOptionElement).selected : aria("aria-selected") === "true";
      if (selected) props.push("selected");
    }
    if (aria("aria-pressed") === "true") props.push("pressed");
    const expanded = aria("aria-expanded");
    if (expanded === "true") props.push("expanded");
    else if (el.tagName === "DETAILS") props.push((el as HTMLDetailsElement).open ? "expanded" : "collapsed");
    if ((el as HTMLButtonElement).disabled === true || aria("aria-disabled") === "true") props.push("disabled");
    return props;
  }

  function valueOf(el: Element, role: string): string | null {
    if (el.tagName === "INPUT") {
      const input = el as HTMLInputElement;
      if (["checkbox", "radio", "button", "submit", "reset", "image"].includes(input.type)) return null;
      if (input.type === "password") return input.value ? "••••" : null;
      if (input.type === "file")
        return input.files && input.files.length
          ? Array.from(input.files)
              .map((f) => f.name)
              .join(", ")
          : null;
      return input.value || null;
    }
    if (el.tagName === "TEXTAREA") return (el as HTMLTextAreaElement).value || null;
    if (el.tagName === "SELECT" && role === "combobox") {
      const sel = el as HTMLSelectElement;
      return collapse(sel.selectedOptions[0]?.textContent || "") || null;
    }
    if (role === "textbox" && (el as HTMLElement).isContentEditable) return collapse((el as HTMLElement).innerText || "") || null;
    return null;
  }

  function build(
    rootEl: Element,
    opts: SnapshotOptions,
    state: { next: number; refs: Record<string, RefInfo>; count: number; seen: Map<string, number> },
  ): Node_[] {
    const assignRef = (el: Element, role: string, name: string): string => {
      let ref = refOf.get(el);
      const entry = ref ? byRef.get(ref) : undefined;
      if (!ref || !entry || entry.el.deref() !== el) {
        ref = "e" + state.next++;
        refOf.set(el, ref);
      }
      const key = role + "\u0000" + name;
      const nth = state.seen.get(key) ?? 0;
      state.seen.set(key, nth + 1);
      byRef.set(ref, { el: new WeakRef(el), role, name, nth });
      state.refs[ref] = nth > 0 ? { role, name, nth } : { role, name };
      return ref;
    };

    const walk = (node: Node, out: Node_[], inheritedHidden: boolean, inLabel = false): void => {
      if (node.nodeType === Node.TEXT_NODE) {
        // A label's words already name its control.
        if (inheritedHidden || inLabel) return;
        const t = collapse(node.textContent || "");
        if (t) out.push({ role: "text", name: "", props: [], ref: null, value: null, url: null, children: [], text: t });
        return;
      }
      if (node.nodeType !== Node.ELEMENT_NODE) return;
      const el = node as Element;
      if (SKIP_TAGS.has(el.tagName)) return;
      const st = styleOf(el);
      if (hiddenSubtree(el, st)) return;
      const invisible = st ? st.visibility === "hidden" || st.visibility === "collapse" : inheritedHidden;
      let role = roleOf(el);
      // A closed <details> shows only its summary.
      const closedDetails = el.tagName === "DETAILS" && !(el as HTMLDetailsElement).open;
      const kids: Node[] = closedDetails
        ? Array.from(el.children).filter((c) => c.tagName === "SUMMARY")
        : el.tagName === "SLOT"
          ? (el as HTMLSlotElement).assignedNodes().length
            ? (el as HTMLSlotElement).assignedNodes()
            : Array.from(el.childNodes)
          : Array.from(el.shadowRoot ? el.shadowRoot.childNodes : el.childNodes);
      if (role === "generic" && !invisible && isClickable(el, st)) role = "clickable";
      if (invisible || role === "generic" || role === "none") {
        // Transparent: its children take its place.
        const labels = inLabel || (el.tagName === "LABEL" && (el as HTMLLabelElement).control !== null);
        for (const k of kids) walk(k, out, invisible, labels);
        mergeText(out);
        return;
      }
      state.count++;
      let name = clip(nameOf(el, role), MAX_NAME);
      // An element that is only guessed to be clickable (a handler, a pointer cursor) may wrap a
      // whole panel: then it is a container, and its content is listed rather than made its name.
      const wrapper =
        role === "clickable" &&
        !el.hasAttribute("aria-label") &&
        (name.length > 80 || el.querySelector("a[href], button, input, select, textarea, [role], [tabindex], [onclick]") !== null);
      if (wrapper) name = "";
      const item: Node_ = {
        role,
        name,
        props: stateProps(el, role),
        ref: null,
        value: valueOf(el, role),
        url: role === "link" && opts.urls ? (el as HTMLAnchorElement).href || null : null,
        children: [],
        text: null,
      };
      item.ref = assignRef(el, role, name);
      // Content that already forms the name is not repeated below the element.
      const contentIsName =
        NAME_FROM_CONTENT.has(role) && !wrapper && !el.hasAttribute("aria-label") && !el.hasAttribute("aria-labelledby");
      if (el.tagName === "SELECT") {
        for (const opt of Array.from((el as HTMLSelectElement).options)) walk(opt, item.children, false);
      } else if (!contentIsName && role !== "textbox" && role !== "searchbox" && el.tagName !== "IFRAME") {
        for (const k of kids) walk(k, item.children, false);
        mergeText(item.children);
      } else if (contentIsName) {
        // Still list interactive elements nested inside (a checkbox inside a label-like button).
        const nested: Node_[] = [];
        for (const k of kids) walk(k, nested, false);
        const keep = (n: Node_): Node_[] => (INTERACTIVE.has(n.role) ? [n] : n.children.flatMap(keep));
        item.children = nested.flatMap(keep);
      }
      out.push(item);
    };

    const top: Node_[] = [];
    if (rootEl === document.body || rootEl === document.documentElement) {
      for (const c of Array.from(rootEl.childNodes)) walk(c, top, false);
    } else {
      walk(rootEl, top, false);
    }
    mergeText(top);
    return top;
  }

  /** Joins neighbouring text lines (words split by inline elements such as <b>). */
  function mergeText(nodes: Node_[]): void {
    for (let i = nodes.length - 1; i > 0; i--) {
      const a = nodes[i - 1]!;
      const b = nodes[i]!;
      if (a.text !== null && b.text !== null) {
        a.text = a.text + " " + b.text;
        nodes.splice(i, 1);
      }
    }
  }

  function compactTree(nodes: Node_[]): Node_[] {
    const out: Node_[] = [];
    for (const n of nodes) {
      // A drop-down's value already shows the chosen option; the full list is left out.
      n.children = n.role === "combobox" ? [] : compactTree(n.children);
      if (n.text !== null) {
        out.push({ ...n, text: clip(n.text, 100) });
        continue;
      }
      const oneLine = n.children.length > 0 && n.children.every((c) => c.text !== null);
      if (STRUCTURAL.has(n.role) && !n.name && !n.value && !oneLine) {
        out.push(...n.children);
        continue;
      }
      out.push(n);
    }
    mergeText(out);
    return out;
  }

  function interactiveList(nodes: Node_[], out: Node_[]): Node_[] {
    for (const n of nodes) {
      if (n.text !== null) continue;
      if (INTERACTIVE.has(n.role)) {
        const kids = n.role === "combobox" || n.role === "listbox" ? [] : interactiveList(n.children, []);
        out.push({ ...n, children: [] }, ...kids);
      } else {
        interactiveList(n.children, out);
      }
    }
    return out;
  }

  const quote = (s: string): string => JSON.stringify(s);

  function render(nodes: Node_[], depth: number, maxDepth: number | null, lines: string[], shown: Set<string>): void {
    if (maxDepth !== null && depth >= maxDepth) return;
    const pad = "  ".repeat(depth);
    for (const n of nodes) {
      if (n.text !== null) {
        lines.push(`${pad}- text: ${n.text}`);
        continue;
      }
      let line = `${pad}- ${n.role}`;
      if (n.name) line += " " + quote(n.name);
      for (const p of n.props) line += ` [${p}]`;
      if (n.ref) {
        line += ` [ref=${n.ref}]`;
        shown.add(n.ref);
      }
      const onlyText = n.children.length > 0 && n.children.every((c) => c.text !== null);
      if (n.value !== null) line += ": " + n.value;
      else if (onlyText && !n.url) line += ": " + clip(n.children.map((c) => c.text).join(" "), 500);
      const kids = onlyText && n.value === null && !n.url ? [] : n.children;
      const visibleKids = maxDepth === null || depth + 1 < maxDepth ? kids.length : 0;
      if ((visibleKids || n.url) && n.value === null) line += ":";
      lines.push(line);
      // The address belongs to the link itself, so a depth limit does not hide it.
      if (n.url) lines.push(`${pad}  - /url: ${n.url}`);
      render(kids, depth + 1, maxDepth, lines, shown);
    }
  }

  const rt: PageRuntime = {
    snapshot(root, opts) {
      const state = { next: opts.nextRef, refs: {} as Record<string, RefInfo>, count: 0, seen: new Map<string, number>() };
      const rootEl = root ?? document.body ?? document.documentElement;
      let tree = build(rootEl, opts, state);
      if (opts.interactive) tree = interactiveList(tree, []);
      else if (opts.compact) tree = compactTree(tree);
      const lines: string[] = [];
      const shown = new Set<string>();
      render(tree, 0, opts.depth, lines, shown);
      // Only the refs that the listing shows; the others stay resolvable inside the page.
      const refs: Record<string, RefInfo> = {};
      for (const r of shown) refs[r] = state.refs[r]!;
      return { text: lines.join("\n"), refs, nextRef: state.next, elements: shown.size };
    },
    resolve(ref) {
      const entry = byRef.get(ref);
      if (!entry) return null;
      const el = entry.el.deref();
      if (el && el.isConnected) return el;
      // The element was replaced (a re-render): find the same role and name at the same position.
      const candidates: Element[] = [];
      const all = document.querySelectorAll("*");
      for (const c of Array.from(all)) {
        const role = roleOf(c);
        if (role !== entry.role) continue;
        if (clip(nameOf(c, role), MAX_NAME) !== entry.name) continue;
        const st = styleOf(c);
        if (st && (st.display === "none" || st.visibility === "hidden")) continue;
        candidates.push(c);
        if (candidates.length > entry.nth) break;
      }
      const found = candidates[entry.nth] ?? null;
      if (found) {
        refOf.set(found, ref);
        entry.el = new WeakRef(found);
      }
      return found;
    },
  };
  Object.defineProperty(g, KEY, { value: rt, enumerable: false });
  return rt;
}

// The selector engine that lets locators address snapshot references ("brixel-ref=e12").
export function refEngineSource(): string {
  return `(() => {
    const rt = (${installRuntime.toString()})();
    return {
      query(root, ref) { const el = rt.resolve(ref); return el ? el : null; },
      queryAll(root, ref) { const el = rt.resolve(ref); return el ? [el] : []; },
    };
  })()`;
}

export function snapshotScript(): string {
  return `(${installRuntime.toString()})`;
}
