import { beforeEach, describe, expect, it } from "vitest";
import { setDesktopPort } from "../desktop-port";
import {
  AGENT_SETTINGS_FILE,
  PROTECTED_EXACT,
  PROTECTED_HOME_ENTRIES,
  PROTECTED_ROOTS,
  grantFileAccess,
  grantFolderAccess,
  isCoveredByFolderGrant,
  isProtectedPath,
  loadPersistedFolders,
  normalizeAgentPath,
  persistFolderGrant,
  resetPathPolicy,
  resolveGrantedPath,
  restorePersistedGrants,
  revokeFolderGrant,
  sessionGrants,
  setAgentUser,
  statGrantedPath,
} from "../path-policy";
// The same file is read by the native test of the grant commands.
import fixture from "../../../../tests/fixtures/protected_paths.json";
// Whole grant decisions, also read by the native test of the grant check.
import decisions from "../../../../tests/fixtures/grant_decisions.json";
import { FakeDesktop } from "./fake-desktop";

describe("the protected locations", () => {
  it("are the lists shared with the native side", () => {
    expect(PROTECTED_EXACT).toEqual(fixture.exact);
    expect(PROTECTED_ROOTS).toEqual(fixture.roots);
    expect(PROTECTED_HOME_ENTRIES).toEqual(fixture.homeEntries);
  });

  it.each(fixture.cases.map((c) => [c.path, c.home, c.protected] as const))("%s with home %s: %s", (path, home, expected) => {
    expect(isProtectedPath(path, home)).toBe(expected);
  });
});

describe("the grant decisions shared with the native side", () => {
  // The native grant always agrees here, so the page's own check alone gives the answer, as it
  // does where a granted parent makes the page skip the native call.
  it.each(decisions.cases.map((c) => [c.what, c] as const))("%s", async (_what, c) => {
    resetPathPolicy();
    const desk = new FakeDesktop(c.home);
    for (const dir of c.dirs) desk.dir(dir);
    for (const file of c.files) desk.file(file, "x");
    for (const [link, target] of Object.entries(c.links as Record<string, string>)) desk.remove(link).link(link, target);
    desk.commands.grant_folder_access = (args) => args.path;
    desk.commands.grant_file_access = (args) => args.path;
    setDesktopPort(desk);
    setAgentUser("user_1");
    const grant = c.grant === "file" ? grantFileAccess(c.path) : grantFolderAccess(c.path, true);
    const allowed = await grant.then(
      () => true,
      () => false,
    );
    expect(allowed).toBe(c.allowed);
  });
});

describe("normalizeAgentPath", () => {
  it.each([
    ["/a/./b/../c//d/", "/a/c/d"],
    ["/..", "/"],
    ["a/../../b", "b"],
    ["/", "/"],
    ["", ""],
    ["/home/ann/../../etc/passwd", "/etc/passwd"],
  ])("%j becomes %j", (given, normalized) => {
    expect(normalizeAgentPath(given)).toBe(normalized);
  });
});

let desk: FakeDesktop;
beforeEach(() => {
  resetPathPolicy();
  desk = new FakeDesktop("/home/ann");
  setDesktopPort(desk);
});

describe("given a signed-in user with a granted project folder", () => {
  beforeEach(async () => {
    desk.dir("/home/ann/Proj/sub").file("/home/ann/Proj/notes.txt", "hi").dir("/home/ann/Project");
    desk.file("/home/ann/.ssh/id_ed25519", "secret").link("/home/ann/Proj/escape", "/home/ann/.ssh");
    desk.link("/home/ann/Proj/inside", "/home/ann/Proj/sub");
    setAgentUser("  user_1 ");
    await grantFolderAccess("/home/ann/Proj", true);
  });

  it("covers the folder and what lies below it, not a look-alike", () => {
    expect(isCoveredByFolderGrant("/home/ann/Proj")).toBe(true);
    expect(isCoveredByFolderGrant("/home/ann/Proj/x")).toBe(true);
    expect(isCoveredByFolderGrant("/home/ann/Project")).toBe(false);
  });

  describe("resolveGrantedPath", () => {
    it.each([
      ["/home/ann/Proj/notes.txt", false, "/home/ann/Proj/notes.txt"],
      ["/home/ann/Proj/./sub/../notes.txt", false, "/home/ann/Proj/notes.txt"],
      ["/home/ann/Proj/new.txt", true, "/home/ann/Proj/new.txt"],
      ["/home/ann/Proj/inside", false, "/home/ann/Proj/sub"],
    ])("answers the canonical path of %s", async (path, allowMissing, canonical) => {
      await expect(resolveGrantedPath(path, allowMissing)).resolves.toBe(canonical);
    });

    it.each(REFUSALS)("refuses %j", async (path, message) => {
      await expect(resolveGrantedPath(path)).rejects.toThrow(message);
    });

    it("refuses a link as the leaf of a path to write", async () => {
      await expect(resolveGrantedPath("/home/ann/Proj/escape", true)).rejects.toThrow("Output path may not be a symbolic link");
    });
  });

  describe("statGrantedPath", () => {
    it("stats a granted path in one call, links resolved", async () => {
      desk.calls = [];
      await expect(statGrantedPath("/home/ann/Proj/./sub/../notes.txt")).resolves.toMatchObject({
        path: "/home/ann/Proj/notes.txt",
        info: { isFile: true, size: 2 },
      });
      await expect(statGrantedPath("/home/ann/Proj/inside")).resolves.toMatchObject({
        path: "/home/ann/Proj/sub",
        info: { isDirectory: true },
      });
      expect(desk.calls.map((c) => c.command)).toEqual(["stat_with_path", "stat_with_path"]);
    });

    // The shell's scope may hold more than the agent's grants (a file the user dropped or chose):
    // the path the stat resolved is checked again.
    it.each(REFUSALS)("refuses %j as the use check does, also where the shell's scope is wider", async (path, message) => {
      desk.scope.push({ path: "/home/ann", kind: "folder", recursive: true });
      await expect(statGrantedPath(path)).rejects.toThrow(message);
    });

    it("checks and stats one after the other when the shell gives no resolved path", async () => {
      desk.statWithPath = async (path) => ({ info: await desk.stat(path) });
      desk.calls = [];
      await expect(statGrantedPath("/home/ann/Proj/inside")).resolves.toMatchObject({
        path: "/home/ann/Proj/sub",
        info: { isDirectory: true },
      });
      expect(desk.commandCalls("canonicalize_agent_path")).toHaveLength(1);
    });
  });

  describe("when another user signs in", () => {
    beforeEach(() => setAgentUser("user_2"));

    it("empties the session grants", async () => {
      expect(sessionGrants()).toEqual({ folders: [], files: [] });
      await expect(resolveGrantedPath("/home/ann/Proj/notes.txt")).rejects.toThrow("is not in any granted folder");
    });
  });
});

const REFUSALS = [
  ["/home/ann/Proj/a\0b", "Access denied: invalid path"],
  ["Proj/notes.txt", "Absolute path required. Request folder access first, then use the full path."],
  [
    "/home/ann/Proj/../../ann/.ssh/id_ed25519",
    'Access denied: "/home/ann/Proj/../../ann/.ssh/id_ed25519" is not in any granted folder. Ask for access to its folder first.',
  ],
  ["/home/ann/Project/x", 'Access denied: "/home/ann/Project/x" is not in any granted folder. Ask for access to its folder first.'],
  ["/etc/passwd", 'Access denied: "/etc/passwd" is not in any granted folder. Ask for access to its folder first.'],
  ["/home/ann/Proj/escape/id_ed25519", 'Access denied: "/home/ann/Proj/escape/id_ed25519" resolves outside the granted folder.'],
  ["/home/ann/Proj/missing.txt", "Failed to resolve path: No such file or directory"],
] as const;

describe("grantFileAccess", () => {
  beforeEach(() => {
    desk.file("/home/ann/Docs/a.txt", "a").file("/home/ann/.ssh/id", "k").link("/home/ann/Docs/key", "/home/ann/.ssh/id");
  });

  it("refuses without a signed-in user", async () => {
    await expect(grantFileAccess("/home/ann/Docs/a.txt")).rejects.toThrow("Sign in before granting file access");
  });

  describe("with a signed-in user", () => {
    beforeEach(() => setAgentUser("user_1"));

    it("grants, persists and remembers the canonical file", async () => {
      await expect(grantFileAccess("/home/ann/Docs/./a.txt")).resolves.toBe("/home/ann/Docs/a.txt");
      expect(desk.storeOf(AGENT_SETTINGS_FILE).get("grantedFiles:user_1")).toEqual(["/home/ann/Docs/a.txt"]);
      await expect(resolveGrantedPath("/home/ann/Docs/a.txt")).resolves.toBe("/home/ann/Docs/a.txt");
      await grantFileAccess("/home/ann/Docs/a.txt");
      expect(desk.commandCalls("grant_file_access")).toHaveLength(1);
    });

    it.each([
      ["/home/ann/.ssh/id", 'Access denied: "/home/ann/.ssh/id" is a protected system path'],
      ["/home/ann/Docs/key", 'Access denied: "/home/ann/Docs/key" is a protected system path'],
      ["Docs/a.txt", "Absolute path required for file access"],
    ])("refuses %s without asking the native side", async (path, message) => {
      await expect(grantFileAccess(path)).rejects.toThrow(message);
      expect(desk.commandCalls("grant_file_access")).toHaveLength(0);
    });

    it("aborts when the user changes while it grants", async () => {
      const grant = grantFileAccess("/home/ann/Docs/a.txt");
      setAgentUser("user_2");
      await expect(grant).rejects.toThrow("The signed-in user changed while granting file access");
      expect(sessionGrants().files).toEqual([]);
    });
  });
});

describe("grantFolderAccess", () => {
  beforeEach(() => desk.dir("/home/ann/Work/deep"));

  it.each([
    [null, "/home/ann/Work", "Sign in before granting folder access"],
    ["u", "Work", "Absolute path required for folder access"],
    ["u", "/home/ann", 'Access denied: "/home/ann" is a protected system path'],
    ["u", "/etc", 'Access denied: "/etc" is a protected system path'],
  ])("as %s, refuses %s", async (user, path, message) => {
    desk.dir("/etc");
    setAgentUser(user);
    await expect(grantFolderAccess(path, true)).rejects.toThrow(message);
  });

  it("does not ask the native side again for a covered folder, and does not persist", async () => {
    setAgentUser("u");
    await grantFolderAccess("/home/ann/Work", true);
    await grantFolderAccess("/home/ann/Work/deep", true);
    expect(desk.commandCalls("grant_folder_access")).toHaveLength(1);
    expect(await loadPersistedFolders()).toEqual([]);
  });
});

describe("persisted grants", () => {
  it("are empty with nobody signed in", async () => {
    await expect(loadPersistedFolders()).resolves.toEqual([]);
  });

  it("append without duplicates, also when written at once", async () => {
    setAgentUser("u");
    await Promise.all([persistFolderGrant("/a"), persistFolderGrant("/b"), persistFolderGrant("/a")]);
    expect(await loadPersistedFolders()).toEqual(["/a", "/b"]);
  });

  describe("restorePersistedGrants", () => {
    beforeEach(() => {
      desk.dir("/home/ann/One").dir("/home/ann/Three").dir("/home/ann/Real").file("/home/ann/f.txt", "f");
      const store = desk.storeOf(AGENT_SETTINGS_FILE);
      store.set("grantedFolders:u", ["/home/ann/One", "/home/ann/Gone", "/home/ann/Swapped", "/home/ann/.ssh", "/home/ann/Three"]);
      store.set("grantedFiles:u", ["/home/ann/f.txt", "relative.txt"]);
      store.set("grantedFolders:other", ["/home/ann/Real"]);
      // A folder that was granted and has since been replaced by a link elsewhere.
      desk.dir("/home/ann/.ssh").link("/home/ann/Swapped", "/home/ann/Real");
    });

    it("restores the user's entries, skipping vanished, changed and protected ones", async () => {
      setAgentUser("u");
      await restorePersistedGrants();
      expect(sessionGrants()).toEqual({
        folders: ["/home/ann/One", "/home/ann/Three"],
        files: ["/home/ann/f.txt"],
      });
      expect(desk.commandCalls("grant_folder_access").map((c) => c.args)).toEqual([
        { path: "/home/ann/One", recursive: true },
        { path: "/home/ann/Three", recursive: true },
      ]);
    });

    it("does nothing with nobody signed in", async () => {
      await restorePersistedGrants();
      expect(desk.calls).toEqual([]);
    });

    // The restore runs before every request; the page keeps the lists it read or wrote.
    describe("with the stored lists kept in the page", () => {
      let reads: string[];
      let gate: Promise<void> | null;
      beforeEach(() => {
        reads = [];
        gate = null;
        const open = desk.loadStore.bind(desk);
        desk.loadStore = async (file) => {
          const opened = await open(file);
          return {
            get: async <T>(key: string) => {
              reads.push(key);
              const held = gate;
              const value = await opened.get<T>(key);
              if (held) await held;
              return value;
            },
            set: (key, value) => opened.set(key, value),
          };
        };
        setAgentUser("u");
      });

      it("reads the store once, then follows this page's own grants and revocations", async () => {
        await restorePersistedGrants();
        expect(reads.sort()).toEqual(["grantedFiles:u", "grantedFolders:u"]);
        reads = [];
        desk.calls = [];
        await restorePersistedGrants();
        expect(reads).toEqual([]);
        // Only the entries refused the first time are looked at again, as before.
        expect(desk.calls.map((c) => [c.command, c.args.path])).toEqual(
          ["/home/ann/Gone", "/home/ann/Swapped", "/home/ann/.ssh"].map((path) => ["canonicalize_agent_path", path]),
        );

        desk.dir("/home/ann/Two");
        await persistFolderGrant("/home/ann/Two");
        await revokeFolderGrant("/home/ann/One");
        const stored = desk.storeOf(AGENT_SETTINGS_FILE).get("grantedFolders:u");
        expect(stored).toEqual(["/home/ann/Gone", "/home/ann/Swapped", "/home/ann/.ssh", "/home/ann/Three", "/home/ann/Two"]);
        reads = [];
        expect(await loadPersistedFolders()).toEqual(stored);
        expect(reads).toEqual([]);
      });

      it("does not keep a list read while a write landed, nor one whose write failed", async () => {
        let open!: () => void;
        gate = new Promise((resolve) => (open = resolve));
        const early = loadPersistedFolders();
        while (reads.length === 0) await Promise.resolve();
        gate = null;
        await persistFolderGrant("/home/ann/Two");
        open();
        expect(await early).not.toContain("/home/ann/Two");
        expect(await loadPersistedFolders()).toContain("/home/ann/Two");

        const store = desk.storeOf(AGENT_SETTINGS_FILE);
        const set = store.set.bind(store);
        store.set = () => {
          throw new Error("disk full");
        };
        await expect(persistFolderGrant("/home/ann/Four")).rejects.toThrow("disk full");
        store.set = set;
        store.set("grantedFolders:u", ["/home/ann/Five"]);
        expect(await loadPersistedFolders()).toEqual(["/home/ann/Five"]);
      });
    });

    it("stops when the user changes meanwhile", async () => {
      setAgentUser("u");
      const restoring = restorePersistedGrants();
      setAgentUser("other");
      await restoring;
      expect(sessionGrants()).toEqual({ folders: [], files: [] });
    });
  });
});
