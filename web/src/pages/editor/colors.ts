export interface TextColor {
  label: string;
  /** The CSS expression stored in the mark, so a coloured text follows the theme. */
  value: string;
}

export interface TextColorPalette {
  name: string;
  colors: readonly TextColor[];
  /** The check mark of the selected swatch: drawn in the background colour, or the text colour. */
  checkOn: "background" | "foreground";
}

export const DEFAULT_TEXT_COLOR = "hsl(var(--foreground))";

export const TextColorPalettes: readonly TextColorPalette[] = [
  {
    name: "Palette 1",
    checkOn: "background",
    colors: [
      { label: "Default", value: DEFAULT_TEXT_COLOR },
      { label: "Bold blue", value: "var(--mt-accent-bold-blue)" },
      { label: "Bold teal", value: "var(--mt-accent-bold-teal)" },
      { label: "Bold green", value: "var(--mt-accent-bold-green)" },
      { label: "Bold orange", value: "var(--mt-accent-bold-orange)" },
      { label: "Bold red", value: "var(--mt-accent-bold-red)" },
      { label: "Bold purple", value: "var(--mt-accent-bold-purple)" },
    ],
  },
  {
    name: "Palette 2",
    checkOn: "background",
    colors: [
      { label: "Gray", value: "var(--mt-accent-gray)" },
      { label: "Blue", value: "var(--mt-accent-blue)" },
      { label: "Teal", value: "var(--mt-accent-teal)" },
      { label: "Green", value: "var(--mt-accent-green)" },
      { label: "Orange", value: "var(--mt-accent-orange)" },
      { label: "Red", value: "var(--mt-accent-red)" },
      { label: "Purple", value: "var(--mt-accent-purple)" },
    ],
  },
  {
    name: "Palette 3",
    checkOn: "foreground",
    colors: [
      { label: "White", value: "hsl(var(--background))" },
      { label: "Blue subtle", value: "var(--mt-accent-blue-subtler)" },
      { label: "Teal subtle", value: "var(--mt-accent-teal-subtler)" },
      { label: "Green subtle", value: "var(--mt-accent-green-subtler)" },
      { label: "Yellow subtle", value: "var(--mt-accent-yellow-subtler)" },
      { label: "Red subtle", value: "var(--mt-accent-red-subtler)" },
      { label: "Purple subtle", value: "var(--mt-accent-purple-subtler)" },
    ],
  },
];
