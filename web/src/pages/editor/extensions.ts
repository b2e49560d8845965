import { Extension, type AnyExtension } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { Color, TextStyle } from "@tiptap/extension-text-style";
import Typography from "@tiptap/extension-typography";
import { Placeholder, Selection } from "@tiptap/extensions";
import CodeBlockLowlight from "@tiptap/extension-code-block-lowlight";
import { common, createLowlight } from "lowlight";
import { isAllowedLinkHref } from "./links";
import { NoteImage } from "./image-node";

const lowlight = createLowlight(common);

/** Shortcuts beyond the marks' and nodes' own, and Enter that never carries marks into the new line. */
const EditorKeys = Extension.create({
  name: "editorKeys",
  priority: 1000,
  addKeyboardShortcuts() {
    return {
      "Mod-\\": () => this.editor.chain().focus().unsetAllMarks().run(),
      "Mod-Alt--": () => this.editor.chain().focus().setHorizontalRule().run(),
      // Empty stored marks make the split that follows start its new block without bold, colour and the like.
      Enter: () => {
        const { state, view } = this.editor;
        view.dispatch(state.tr.setStoredMarks([]));
        return false;
      },
    };
  },
});

export function editorExtensions(placeholder: string): AnyExtension[] {
  return [
    StarterKit.configure({
      codeBlock: false,
      link: {
        openOnClick: false,
        enableClickSelection: true,
        autolink: true,
        linkOnPaste: true,
        protocols: ["mailto", "tel"],
        HTMLAttributes: { rel: "noopener noreferrer nofollow", target: null },
        isAllowedUri: (url) => isAllowedLinkHref(url),
      },
    }),
    CodeBlockLowlight.configure({ lowlight, defaultLanguage: null, enableTabIndentation: false }),
    TextStyle,
    Color,
    Typography,
    Selection,
    Placeholder.configure({ placeholder, showOnlyWhenEditable: true }),
    NoteImage,
    EditorKeys,
  ];
}
