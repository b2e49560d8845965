export { default as MindScreen } from "./mind-screen";
export { hasActiveConnection, useConnectFlow, type ConnectFlow, type ConnectPhase } from "./connect-flow";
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
