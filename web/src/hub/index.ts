export { default as MindScreen } from "./mind-screen";
export { IntegrationCatalogue, IntegrationIcon, findIntegration } from "./catalogue";
export {
  useConnectIntegration,
  useCreateMemory,
  useDeleteMemory,
  useDisconnectIntegration,
  useIntegrationConnections,
  useMemories,
  useMemoryCount,
  useUpdateMemory,
} from "./queries";
export type * from "./types";
