// Room calls: in a voice session the agent calls the desktop methods as RPC methods of the room.
// Only a remote participant marked as an agent may call, and the first one that does is pinned
// while it stays in the room.
import { createDesktopMethodTable } from "./method-table";
import type { RpcInvocation } from "./method-kit";
import { restorePersistedGrants } from "./path-policy";
import { rpcError } from "./rpc-error";

/** What the bridge needs of a real-time room; the voice session adapts its SDK's room to it. */
export interface DesktopRoom {
  registerRpcMethod(name: string, handler: (invocation: RpcInvocation) => Promise<string>): void;
  unregisterRpcMethod(name: string): void;
  /** The remote participant with this identity, if it is in the room. */
  remoteParticipant(identity: string): { identity: string; isAgent: boolean } | undefined;
}

const controllers = new WeakMap<DesktopRoom, AbortController>();
// At most one room is connected at a time, so the names and the pinned caller are the page's.
let registeredNames: string[] = [];
let pinnedCaller: string | null = null;

export async function registerDesktopRpc(room: DesktopRoom): Promise<void> {
  unregisterDesktopRpc(room);
  await restorePersistedGrants();
  const controller = new AbortController();
  controllers.set(room, controller);
  const table = createDesktopMethodTable(controller.signal);
  registeredNames = [];
  pinnedCaller = null;
  for (const name of Object.keys(table)) {
    const handler = table[name];
    room.registerRpcMethod(name, async (invocation) => {
      const caller = room.remoteParticipant(invocation.callerIdentity);
      if (!caller || !caller.isAgent) throw rpcError("Only the active Ulmio agent may use desktop tools");
      if (pinnedCaller !== null && invocation.callerIdentity !== pinnedCaller && room.remoteParticipant(pinnedCaller) !== undefined) {
        throw rpcError("RPC caller does not match the active Ulmio agent");
      }
      pinnedCaller = invocation.callerIdentity;
      return handler(invocation);
    });
    registeredNames.push(name);
  }
  console.log(`[agent-rpc] Registered ${registeredNames.length} RPC handlers`);
}

export function unregisterDesktopRpc(room: DesktopRoom): void {
  controllers.get(room)?.abort();
  controllers.delete(room);
  for (const name of registeredNames) {
    try {
      room.unregisterRpcMethod(name);
    } catch {
      // A room that is already gone has nothing left to unregister.
    }
  }
}
