// Creating, renaming and deleting a project. A deleted project's conversations stay, without it.
import type { Project } from "../types";
import { fail, succeed, type StoreContext } from "./context";
import type { ProjectActions } from "./types";

export function projectActions(ctx: StoreContext): ProjectActions {
  const { get, set, client } = ctx;
  return {
    createProject: async (name) => {
      const trimmed = name.trim();
      if (trimmed === "") return false;
      try {
        const project = await client.postProject(trimmed);
        set((state) => ({ projects: [project, ...state.projects.filter((p) => p.id !== project.id)] }));
        return true;
      } catch (error) {
        fail(ctx, error, "chat.createProjectFailed");
        return false;
      }
    },

    renameProject: async (id, name) => {
      const trimmed = name.trim();
      if (trimmed === "") return false;
      const previous = get().projects.find((p) => p.id === id);
      const replace = (project: Project | undefined) =>
        set((state) => ({ projects: state.projects.map((p) => (p.id === id && project ? project : p)) }));
      set((state) => ({ projects: state.projects.map((p) => (p.id === id ? { ...p, name: trimmed } : p)) }));
      try {
        replace(await client.patchProjectName(id, trimmed));
        return true;
      } catch (error) {
        replace(previous);
        fail(ctx, error, "chat.renameProjectFailed");
        return false;
      }
    },

    deleteProject: async (id) => {
      try {
        await client.removeProject(id);
      } catch (error) {
        fail(ctx, error, "chat.deleteProjectFailed");
        return;
      }
      set((state) => ({
        projects: state.projects.filter((p) => p.id !== id),
        conversations: state.conversations.map((c) => {
          if (c.projectId !== id) return c;
          const next = { ...c };
          delete next.projectId;
          return next;
        }),
        draftProjectId: state.draftProjectId === id ? null : state.draftProjectId,
      }));
      succeed(ctx, "chat.projectDeleted");
    },
  };
}
