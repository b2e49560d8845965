import type { TranslationTable } from "./types";

export const pt: TranslationTable = {};
