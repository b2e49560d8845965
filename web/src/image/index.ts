export { default as ImageScreen } from "./image-screen";
export { useImageStore, useDoneImageCount, IMAGE_HISTORY_KEY } from "./image-store";
export { generateImage } from "./client";
export type * from "./types";
