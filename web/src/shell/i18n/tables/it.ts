import type { TranslationTable } from "./types";

export const it: TranslationTable = {};
