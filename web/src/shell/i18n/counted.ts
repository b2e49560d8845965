// Nouns that stand after a count ("1 note", "5 notatek"), in every interface language, chosen by
// the language's plural rules. A form a language does not list falls back to its "other" form,
// and a language without the noun to English.
import { i18nInstance } from "./instance";
import { resolveLocale, type InterfaceLocale } from "./locales";

export type CountedNoun = "note" | "task" | "entry" | "transaction" | "image" | "memory" | "connection";

type Forms = Partial<Record<Intl.LDMLPluralRule, string>> & { other: string };

const NOUNS: Record<InterfaceLocale, Partial<Record<CountedNoun, Forms>>> = {
  en: {
    note: { one: "note", other: "notes" },
    task: { one: "task", other: "tasks" },
    entry: { one: "entry", other: "entries" },
    transaction: { one: "transaction", other: "transactions" },
    image: { one: "image", other: "images" },
    memory: { one: "memory", other: "memories" },
    connection: { one: "connection", other: "connections" },
  },
  pl: {
    note: { one: "notatka", few: "notatki", many: "notatek", other: "notatki" },
    task: { one: "zadanie", few: "zadania", many: "zadań", other: "zadania" },
    entry: { one: "wpis", few: "wpisy", many: "wpisów", other: "wpisu" },
    transaction: { one: "transakcja", few: "transakcje", many: "transakcji", other: "transakcji" },
    image: { one: "obraz", few: "obrazy", many: "obrazów", other: "obrazu" },
    memory: { one: "wspomnienie", few: "wspomnienia", many: "wspomnień", other: "wspomnienia" },
    connection: { one: "połączenie", few: "połączenia", many: "połączeń", other: "połączenia" },
  },
  ru: {
    note: { one: "заметка", few: "заметки", many: "заметок", other: "заметки" },
    task: { one: "задача", few: "задачи", many: "задач", other: "задачи" },
    entry: { one: "запись", few: "записи", many: "записей", other: "записи" },
    transaction: { one: "транзакция", few: "транзакции", many: "транзакций", other: "транзакции" },
    image: { one: "изображение", few: "изображения", many: "изображений", other: "изображения" },
    memory: { one: "воспоминание", few: "воспоминания", many: "воспоминаний", other: "воспоминания" },
    connection: { one: "подключение", few: "подключения", many: "подключений", other: "подключения" },
  },
  hr: {
    note: { one: "bilješka", few: "bilješke", other: "bilješki" },
    task: { one: "zadatak", few: "zadatka", other: "zadataka" },
    entry: { one: "unos", few: "unosa", other: "unosa" },
    transaction: { one: "transakcija", few: "transakcije", other: "transakcija" },
    image: { one: "slika", few: "slike", other: "slika" },
    memory: { one: "sjećanje", few: "sjećanja", other: "sjećanja" },
    connection: { one: "veza", few: "veze", other: "veza" },
  },
  it: {
    note: { one: "nota", other: "note" },
    task: { one: "attività", other: "attività" },
    entry: { one: "voce", other: "voci" },
    transaction: { one: "transazione", other: "transazioni" },
    image: { one: "immagine", other: "immagini" },
    memory: { one: "ricordo", other: "ricordi" },
    connection: { one: "connessione", other: "connessioni" },
  },
  es: {
    note: { one: "nota", other: "notas" },
    task: { one: "tarea", other: "tareas" },
    entry: { one: "registro", other: "registros" },
    transaction: { one: "transacción", other: "transacciones" },
    image: { one: "imagen", other: "imágenes" },
    memory: { one: "recuerdo", other: "recuerdos" },
    connection: { one: "conexión", other: "conexiones" },
  },
  "zh-CN": {
    note: { other: "条笔记" },
    task: { other: "项任务" },
    entry: { other: "条记录" },
    transaction: { other: "笔交易" },
    image: { other: "张图片" },
    memory: { other: "条记忆" },
    connection: { other: "个连接" },
  },
  de: {
    note: { one: "Notiz", other: "Notizen" },
    task: { one: "Aufgabe", other: "Aufgaben" },
    entry: { one: "Eintrag", other: "Einträge" },
    transaction: { one: "Buchung", other: "Buchungen" },
    image: { one: "Bild", other: "Bilder" },
    memory: { one: "Erinnerung", other: "Erinnerungen" },
    connection: { one: "Verbindung", other: "Verbindungen" },
  },
  fr: {
    note: { one: "note", other: "notes" },
    task: { one: "tâche", other: "tâches" },
    entry: { one: "entrée", other: "entrées" },
    transaction: { one: "transaction", other: "transactions" },
    image: { one: "image", other: "images" },
    memory: { one: "souvenir", other: "souvenirs" },
    connection: { one: "connexion", other: "connexions" },
  },
  pt: {
    note: { one: "nota", other: "notas" },
    task: { one: "tarefa", other: "tarefas" },
    entry: { one: "registro", other: "registros" },
    transaction: { one: "transação", other: "transações" },
    image: { one: "imagem", other: "imagens" },
    memory: { one: "memória", other: "memórias" },
    connection: { one: "conexão", other: "conexões" },
  },
  ja: {
    note: { other: "件のメモ" },
    task: { other: "件のタスク" },
    entry: { other: "件の記録" },
    transaction: { other: "件の取引" },
    image: { other: "枚の画像" },
    memory: { other: "件のメモリー" },
    connection: { other: "件の接続" },
  },
  ko: {
    note: { other: "개의 메모" },
    task: { other: "개의 작업" },
    entry: { other: "개의 기록" },
    transaction: { other: "건의 거래" },
    image: { other: "개의 이미지" },
    memory: { other: "개의 메모리" },
    connection: { other: "개의 연결" },
  },
};

/** The noun's form for `count` in `locale` ("notes" for 0 and 2 in English, "notatek" for 5 in Polish). */
export function countedNoun(locale: string, count: number, noun: CountedNoun): string {
  const code = resolveLocale(locale);
  const forms = NOUNS[code][noun];
  if (!forms) return countedNoun("en", count, noun);
  return forms[i18nInstance.pluralCategory(code, count)] ?? forms.other;
}

/** The count and its noun ("1 note", "3 Notizen"), the count written as the language writes numbers. */
export function formatCount(locale: string, count: number, noun: CountedNoun): string {
  return `${new Intl.NumberFormat(locale).format(count)} ${countedNoun(locale, count, noun)}`;
}
