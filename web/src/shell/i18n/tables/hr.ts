import type { TranslationTable } from "./types";

export const hr: TranslationTable = {};
