import type { en } from "./en";

type EnglishTable = typeof en;

/** A language's table: any part of the English tree, never a key English lacks. */
export type TranslationTable = {
  readonly [Section in keyof EnglishTable]?: {
    readonly [Leaf in keyof EnglishTable[Section]]?: string;
  };
};

/** Every key of the interface, such as "nav.home". */
export type TranslationKey = {
  [Section in keyof EnglishTable]: `${Section & string}.${keyof EnglishTable[Section] & string}`;
}[keyof EnglishTable];
