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
export { configureServicePorts, type ServicePorts } from "@/shell/service/service-ports";
export type * from "./types";
