import type { TranslationTable } from "./types";

export const ja: TranslationTable = {};
