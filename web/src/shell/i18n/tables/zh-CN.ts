import type { TranslationTable } from "./types";

export const zhCN: TranslationTable = {};
