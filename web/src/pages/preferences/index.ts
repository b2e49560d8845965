export * from "./options";
export * from "./store";
