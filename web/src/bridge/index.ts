// The desktop tool bridge: path policy and grants, approvals, the desktop method table with its
// two transports (room calls, the request queue), and the progress event.
export { ApprovalDialog, approvalActionLabel } from "./approval-dialog";
export { denyAllApprovals, requestApproval, useApprovalStore, type ApprovalRequest } from "./approvals";
export { setDesktopPort, shellDesktopPort, type DesktopPort } from "./desktop-port";
export { parseRpcPayload, invokeCommandTool, withApproval, type RpcInvocation } from "./method-kit";
export { createDesktopMethodTable, runDesktopMethod, type DesktopMethodTable } from "./method-table";
export {
  canonicalizeAgentPath,
  grantFileAccess,
  grantFolderAccess,
  grantFolderForUser,
  isCoveredByFolderGrant,
  isGrantedPath,
  isProtectedPath,
  loadPersistedFiles,
  loadPersistedFolders,
  normalizeAgentPath,
  persistFileGrant,
  persistFolderGrant,
  resolveGrantedPath,
  restorePersistedGrants,
  revokeFolderGrant,
  setAgentUser,
  subscribeFolderGrants,
} from "./path-policy";
export { DesktopRequestPoller, useDesktopRequestPoller } from "./poller";
export { AGENT_PROGRESS_EVENT, publishAgentProgress, type AgentProgressEvent } from "./progress";
export { registerDesktopRpc, unregisterDesktopRpc, type DesktopRoom } from "./room-rpc";
export { RpcError } from "./rpc-error";
