import type { TranslationTable } from "./types";

export const pl: TranslationTable = {};
