// The conversation list: search, projects with their conversations, recent conversations by
// age, and the dialogs to rename, move and delete. It holds view state only.
import { useState, type FormEvent, type ReactNode } from "react";
import { ChevronRight, Folder, FolderOpen, MoreHorizontal, Plus, SquarePen } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Alert, AlertAction, AlertDescription, AlertTitle } from "@/shell/ui/alert";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "@/shell/ui/alert-dialog";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/shell/ui/dialog";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "@/shell/ui/dropdown-menu";
import { Icon } from "@/shell/ui/icon";
import { Input } from "@/shell/ui/input";
import { Skeleton } from "@/shell/ui/skeleton";
import type { Conversation, Project } from "./types";

export type AgeGroup = "Today" | "Previous 7 days" | "Earlier";

/** Recent conversations by their last update against local midnight. */
export function groupByAge(conversations: Conversation[], now: Date = new Date()): Array<[AgeGroup, Conversation[]]> {
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const weekStart = midnight - 6 * 24 * 60 * 60 * 1000;
  const groups: Record<AgeGroup, Conversation[]> = { Today: [], "Previous 7 days": [], Earlier: [] };
  for (const conversation of conversations) {
    const time = Date.parse(conversation.updatedAt);
    const group: AgeGroup = time >= midnight ? "Today" : time >= weekStart ? "Previous 7 days" : "Earlier";
    groups[group].push(conversation);
  }
  return (Object.entries(groups) as Array<[AgeGroup, Conversation[]]>).filter(([, list]) => list.length > 0);
}

export interface ConversationSidebarProps {
  conversations: Conversation[];
  projects: Project[];
  activeConversationId: string | null;
  searchQuery: string;
  onSearchQueryChange: (query: string) => void;
  onNewConversation: (projectId?: string) => void;
  onSelectConversation: (id: string) => void;
  onRenameConversation: (id: string, title: string) => void;
  onDeleteConversation: (id: string) => void;
  onMoveConversation: (id: string, projectId: string | null) => void;
  onCreateProject: (name: string) => Promise<boolean>;
  onRenameProject: (id: string, name: string) => Promise<boolean>;
  onDeleteProject: (id: string) => void;
  isLoading: boolean;
  error: string | null;
  onRetry: () => void;
}

/** The "more options" button of a conversation or project row and the menu it opens. */
function RowMenu({ label, className, children }: { label: string; className?: string; children: ReactNode }) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button type="button" variant="ghost" size="icon-xs" aria-label={label} className={className}>
          <Icon icon={MoreHorizontal} />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">{children}</DropdownMenuContent>
    </DropdownMenu>
  );
}

/** Asks before something is deleted for good; the confirmation runs `onConfirm`, then closes. */
function ConfirmDeleteDialog(props: {
  open: boolean;
  title: string;
  description: string;
  confirmLabel: string;
  onConfirm: () => void;
  onClose: () => void;
}) {
  const { t } = useI18n();
  return (
    <AlertDialog open={props.open} onOpenChange={(open) => !open && props.onClose()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{props.title}</AlertDialogTitle>
          <AlertDialogDescription>{props.description}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>{t("common.cancel")}</AlertDialogCancel>
          <AlertDialogAction
            variant="destructive"
            onClick={() => {
              props.onConfirm();
              props.onClose();
            }}
          >
            {props.confirmLabel}
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}

type ProjectDialog = { mode: "closed" } | { mode: "create" } | { mode: "rename"; project: Project };

export function ConversationSidebar(props: ConversationSidebarProps) {
  const { t } = useI18n();
  const { conversations, projects, searchQuery, isLoading, error } = props;
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const [projectDialog, setProjectDialog] = useState<ProjectDialog>({ mode: "closed" });
  const [nameDraft, setNameDraft] = useState("");
  const [saving, setSaving] = useState(false);
  const [deletingConversation, setDeletingConversation] = useState<Conversation | null>(null);
  const [deletingProject, setDeletingProject] = useState<Project | null>(null);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());

  const searching = searchQuery.trim() !== "";
  const recents = conversations.filter((c) => !c.projectId);
  const inProject = (project: Project) => conversations.filter((c) => c.projectId === project.id);
  const visibleProjects = searching ? projects.filter((p) => inProject(p).length > 0) : projects;

  const commitRename = () => {
    if (!editing) return;
    const { id, text } = editing;
    setEditing(null);
    const title = text.trim();
    if (title !== "") props.onRenameConversation(id, title);
  };

  const openProjectDialog = (dialog: ProjectDialog) => {
    setNameDraft(dialog.mode === "rename" ? dialog.project.name : "");
    setProjectDialog(dialog);
  };

  const submitProject = async (event: FormEvent) => {
    event.preventDefault();
    const name = nameDraft.trim();
    if (name === "" || saving || projectDialog.mode === "closed") return;
    setSaving(true);
    try {
      const ok =
        projectDialog.mode === "create" ? await props.onCreateProject(name) : await props.onRenameProject(projectDialog.project.id, name);
      if (ok) setProjectDialog({ mode: "closed" });
    } finally {
      setSaving(false);
    }
  };

  const row = (conversation: Conversation, indented = false) => {
    const active = conversation.id === props.activeConversationId;
    if (editing?.id === conversation.id) {
      return (
        <li key={conversation.id} className={cn("px-1", indented && "pl-6")}>
          <Input
            autoFocus
            aria-label={t("chat.conversationTitle")}
            value={editing.text}
            onChange={(event) => setEditing({ id: conversation.id, text: event.target.value })}
            onBlur={commitRename}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                commitRename();
              } else if (event.key === "Escape") {
                event.preventDefault();
                setEditing(null);
              }
            }}
            className="h-8"
          />
        </li>
      );
    }
    return (
      <li key={conversation.id} className={cn("group/row relative", indented && "pl-5")} data-conversation-id={conversation.id}>
        <button
          type="button"
          data-state={active ? "active" : "inactive"}
          aria-current={active ? "page" : undefined}
          onClick={() => props.onSelectConversation(conversation.id)}
          className={cn(
            "flex h-8 w-full items-center rounded-xl px-2 pr-8 text-left text-sm hover:bg-muted",
            active && "bg-muted font-medium",
          )}
        >
          <span className="truncate">{conversation.title}</span>
        </button>
        <RowMenu
          label={t("chat.moreOptions", { name: conversation.title })}
          className="absolute top-1 right-1 opacity-0 group-focus-within/row:opacity-100 group-hover/row:opacity-100 data-[state=open]:opacity-100"
        >
          <DropdownMenuItem onSelect={() => setEditing({ id: conversation.id, text: conversation.title })}>
            {t("chat.rename")}
          </DropdownMenuItem>
          <DropdownMenuSub>
            <DropdownMenuSubTrigger>{t("chat.moveToProject")}</DropdownMenuSubTrigger>
            <DropdownMenuSubContent>
              <DropdownMenuItem disabled={!conversation.projectId} onSelect={() => props.onMoveConversation(conversation.id, null)}>
                {t("chat.noProject")}
              </DropdownMenuItem>
              {projects.map((project) => (
                <DropdownMenuItem
                  key={project.id}
                  disabled={conversation.projectId === project.id}
                  onSelect={() => props.onMoveConversation(conversation.id, project.id)}
                >
                  {project.name}
                </DropdownMenuItem>
              ))}
            </DropdownMenuSubContent>
          </DropdownMenuSub>
          <DropdownMenuItem variant="destructive" onSelect={() => setDeletingConversation(conversation)}>
            {t("common.delete")}
          </DropdownMenuItem>
        </RowMenu>
      </li>
    );
  };

  const listArea = () => {
    if (isLoading) {
      return (
        <div aria-label={t("chat.loadingConversations")} aria-busy="true" className="flex flex-col gap-2 px-2">
          {Array.from({ length: 7 }, (_, i) => (
            <Skeleton key={i} className="h-7 w-full rounded-xl" />
          ))}
        </div>
      );
    }
    if (error) {
      return (
        <Alert variant="destructive" className="mx-2">
          <AlertTitle>{t("chat.loadConversationsTitle")}</AlertTitle>
          <AlertDescription>{error}</AlertDescription>
          <AlertAction>
            <Button type="button" size="sm" variant="outline" onClick={props.onRetry}>
              {t("common.retry")}
            </Button>
          </AlertAction>
        </Alert>
      );
    }
    if (searching && conversations.length === 0) {
      return (
        <div className="px-3 py-6 text-center text-sm">
          <p className="font-medium">{t("chat.noMatching")}</p>
          <p className="text-muted-foreground">{t("chat.tryAnotherSearch")}</p>
        </div>
      );
    }
    return (
      <>
        <section aria-label={t("chat.projects")} className="px-1">
          <div className="flex items-center justify-between px-2 py-1 text-xs font-medium text-muted-foreground">
            <span>{t("chat.projects")}</span>
            <Button
              type="button"
              variant="ghost"
              size="icon-xs"
              aria-label={t("chat.createProject")}
              onClick={() => openProjectDialog({ mode: "create" })}
            >
              <Icon icon={Plus} />
            </Button>
          </div>
          {projects.length === 0 ? (
            <button
              type="button"
              onClick={() => openProjectDialog({ mode: "create" })}
              className="w-full rounded-xl px-2 py-1.5 text-left text-xs text-muted-foreground hover:bg-muted"
            >
              {t("chat.createProjectDescription")}
            </button>
          ) : (
            <ul className="flex flex-col gap-0.5">
              {visibleProjects.map((project) => {
                const items = inProject(project);
                const open = !collapsed.has(project.id);
                return (
                  <li key={project.id} data-project-id={project.id}>
                    <div className="group/project relative flex items-center">
                      <button
                        type="button"
                        aria-expanded={open}
                        onClick={() =>
                          setCollapsed((set) => {
                            const next = new Set(set);
                            if (open) next.add(project.id);
                            else next.delete(project.id);
                            return next;
                          })
                        }
                        className="flex h-8 min-w-0 flex-1 items-center gap-1.5 rounded-xl px-2 pr-16 text-left text-sm hover:bg-muted"
                      >
                        <Icon icon={ChevronRight} className={cn("size-3.5 transition-transform", open && "rotate-90")} />
                        <Icon icon={open ? FolderOpen : Folder} className="size-4" />
                        <span className="truncate">{project.name}</span>
                        <span className="text-xs text-muted-foreground">{items.length}</span>
                      </button>
                      <div className="absolute right-1 flex opacity-0 group-focus-within/project:opacity-100 group-hover/project:opacity-100">
                        <Button
                          type="button"
                          variant="ghost"
                          size="icon-xs"
                          aria-label={`New chat in ${project.name}`}
                          onClick={() => props.onNewConversation(project.id)}
                        >
                          <Icon icon={SquarePen} />
                        </Button>
                        <RowMenu label={t("chat.moreOptions", { name: project.name })}>
                          <DropdownMenuItem onSelect={() => openProjectDialog({ mode: "rename", project })}>
                            {t("chat.rename")}
                          </DropdownMenuItem>
                          <DropdownMenuItem variant="destructive" onSelect={() => setDeletingProject(project)}>
                            {t("chat.deleteProject")}
                          </DropdownMenuItem>
                        </RowMenu>
                      </div>
                    </div>
                    {open &&
                      (items.length > 0 ? (
                        <ul className="flex flex-col gap-0.5">{items.map((c) => row(c, true))}</ul>
                      ) : (
                        <button
                          type="button"
                          onClick={() => props.onNewConversation(project.id)}
                          className="w-full rounded-xl py-1 pl-8 text-left text-xs text-muted-foreground hover:bg-muted"
                        >
                          Start a chat in this project
                        </button>
                      ))}
                  </li>
                );
              })}
            </ul>
          )}
        </section>
        <section aria-label={t("chat.recents")} className="mt-3 px-1">
          <div className="px-2 py-1 text-xs font-medium text-muted-foreground">{t("chat.recents")}</div>
          {conversations.length === 0 && projects.length === 0 ? (
            <div className="px-2 py-4 text-sm">
              <p className="font-medium">{t("chat.noConversations")}</p>
              <p className="text-muted-foreground">{t("chat.startNewBelow")}</p>
            </div>
          ) : (
            groupByAge(recents).map(([label, list]) => (
              <div key={label} className="mb-2" data-group={label}>
                <div className="px-2 py-1 text-xs text-muted-foreground">{label}</div>
                <ul className="flex flex-col gap-0.5">{list.map((c) => row(c))}</ul>
              </div>
            ))
          )}
        </section>
      </>
    );
  };

  return (
    <nav data-slot="conversation-sidebar" aria-label={t("chat.conversations")} className="flex h-full min-h-0 flex-col">
      <div className="flex flex-col gap-2 p-3">
        <h2 className="text-sm font-semibold">{t("chat.conversations")}</h2>
        <Input
          type="search"
          aria-label={t("chat.searchConversations")}
          placeholder={t("common.search")}
          value={searchQuery}
          onChange={(event) => props.onSearchQueryChange(event.target.value)}
        />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto pb-2">{listArea()}</div>
      <div className="border-t border-border p-3">
        <Button type="button" variant="outline" className="w-full" onClick={() => props.onNewConversation()}>
          <Icon icon={SquarePen} />
          {t("chat.newChat")}
        </Button>
      </div>

      <Dialog
        open={projectDialog.mode !== "closed"}
        onOpenChange={(open) => {
          if (!open && !saving) setProjectDialog({ mode: "closed" });
        }}
      >
        <DialogContent>
          <form onSubmit={(event) => void submitProject(event)} className="flex flex-col gap-4">
            <DialogHeader>
              <DialogTitle>{t(projectDialog.mode === "rename" ? "chat.renameProject" : "chat.createProject")}</DialogTitle>
              <DialogDescription>{t("chat.groupDescription")}</DialogDescription>
            </DialogHeader>
            <Input
              autoFocus
              aria-label={t("chat.projectName")}
              placeholder={t("chat.projectName")}
              maxLength={80}
              value={nameDraft}
              onChange={(event) => setNameDraft(event.target.value)}
            />
            <DialogFooter>
              <Button type="button" variant="outline" disabled={saving} onClick={() => setProjectDialog({ mode: "closed" })}>
                {t("common.cancel")}
              </Button>
              <Button type="submit" disabled={nameDraft.trim() === "" || saving}>
                {saving ? t("chat.saving") : t(projectDialog.mode === "rename" ? "common.save" : "common.create")}
              </Button>
            </DialogFooter>
          </form>
        </DialogContent>
      </Dialog>

      <ConfirmDeleteDialog
        open={deletingConversation !== null}
        title={t("chat.deleteConversation")}
        description={t("chat.deleteConversationDescription", { name: deletingConversation?.title ?? "" })}
        confirmLabel={t("common.delete")}
        onConfirm={() => deletingConversation && props.onDeleteConversation(deletingConversation.id)}
        onClose={() => setDeletingConversation(null)}
      />
      <ConfirmDeleteDialog
        open={deletingProject !== null}
        title={t("chat.deleteProject")}
        description={t("chat.deleteProjectDescription", { name: deletingProject?.name ?? "" })}
        confirmLabel={t("chat.deleteProject")}
        onConfirm={() => deletingProject && props.onDeleteProject(deletingProject.id)}
        onClose={() => setDeletingProject(null)}
      />
    </nav>
  );
}
