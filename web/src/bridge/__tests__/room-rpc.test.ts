import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetApprovals, useApprovalStore } from "../approvals";
import { setDesktopPort } from "../desktop-port";
import type { RpcInvocation } from "../method-kit";
import { AGENT_SETTINGS_FILE, resetPathPolicy, sessionGrants, setAgentUser } from "../path-policy";
import { registerDesktopRpc, unregisterDesktopRpc, type DesktopRoom } from "../room-rpc";
import { FakeDesktop } from "./fake-desktop";

/** A room with named remote participants and a table of registered RPC methods. */
class FakeRoom implements DesktopRoom {
  handlers = new Map<string, (invocation: RpcInvocation) => Promise<string>>();
  participants = new Map<string, boolean>();
  registerRpcMethod(name: string, handler: (invocation: RpcInvocation) => Promise<string>) {
    this.handlers.set(name, handler);
  }
  unregisterRpcMethod(name: string) {
    this.handlers.delete(name);
  }
  remoteParticipant(identity: string) {
    const isAgent = this.participants.get(identity);
    return isAgent === undefined ? undefined : { identity, isAgent };
  }
  call(name: string, callerIdentity: string, payload: unknown = {}) {
    const handler = this.handlers.get(name);
    if (!handler) throw new Error(`no method ${name}`);
    return handler({ requestId: "rq", callerIdentity, payload: JSON.stringify(payload), responseTimeout: 10_000 });
  }
}

let desk: FakeDesktop;
let room: FakeRoom;

beforeEach(() => {
  resetApprovals();
  resetPathPolicy();
  desk = new FakeDesktop("/home/ann");
  desk.dir("/home/ann/Proj");
  desk.storeOf(AGENT_SETTINGS_FILE).set("grantedFolders:u", ["/home/ann/Proj"]);
  setDesktopPort(desk);
  setAgentUser("u");
  room = new FakeRoom();
  room.participants.set("agent-a", true).set("agent-b", true).set("person", false);
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  resetApprovals();
  vi.restoreAllMocks();
});

describe("registerDesktopRpc", () => {
  it("restores the persisted grants and registers the 60 methods", async () => {
    await registerDesktopRpc(room);
    expect(sessionGrants().folders).toEqual(["/home/ann/Proj"]);
    expect(room.handlers.size).toBe(60);
    expect(console.log).toHaveBeenCalledWith("[agent-rpc] Registered 60 RPC handlers");
  });

  describe("given a registered room", () => {
    beforeEach(() => registerDesktopRpc(room));

    it.each([["person"], ["stranger"]])("refuses a call from %s and runs nothing", async (caller) => {
      const before = desk.calls.length;
      await expect(room.call("os:openApp", caller, { name: "Files" })).rejects.toMatchObject({
        code: 1,
        message: "Only the active Ulmio agent may use desktop tools",
      });
      await expect(room.call("clipboard:read", caller)).rejects.toThrow("Only the active Ulmio agent may use desktop tools");
      expect(desk.calls.length).toBe(before);
      expect(useApprovalStore.getState().pending).toBeNull();
    });

    it("pins the first agent and refuses a second one while the first stays", async () => {
      await expect(room.call("fs:getPersistedFolders", "agent-a")).resolves.toBe('{"folders":["/home/ann/Proj"]}');
      await expect(room.call("fs:getPersistedFolders", "agent-b")).rejects.toThrow("RPC caller does not match the active Ulmio agent");
      room.participants.delete("agent-a");
      await expect(room.call("fs:getPersistedFolders", "agent-b")).resolves.toContain("folders");
      room.participants.set("agent-a", true);
      await expect(room.call("fs:getPersistedFolders", "agent-a")).rejects.toThrow("RPC caller does not match the active Ulmio agent");
    });

    it("unregistering withdraws the room's pending questions and removes every method", async () => {
      const ask = room.call("browser:ask_user", "agent-a", { reason: "Log in" });
      await vi.waitFor(() => expect(useApprovalStore.getState().pending).not.toBeNull(), { timeout: 10_000 });
      unregisterDesktopRpc(room);
      await expect(ask).resolves.toBe('{"success":false,"error":"User cancelled — abort the task."}');
      expect(room.handlers.size).toBe(0);
      expect(useApprovalStore.getState().pending).toBeNull();
    });
  });
});
