import type { TranslationTable } from "./types";

export const ru: TranslationTable = {};
