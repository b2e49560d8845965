#pragma once
// The tools' own IPC commands: applications and typing, PDFs, grants and path policy, chat
// attachments. Each returns its result or the exact error text; none throws. Sync commands run
// on the main thread inside the dispatch; task commands run on a worker thread and may block.
#include <expected>
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/json.h"

namespace ulmio::tools {

using TextResult = std::expected<std::string, std::string>;

// Applications and typing (sync).
TextResult open_app(shell::AppHandle& app, const std::string& name);
TextResult close_app(shell::AppHandle& app, const std::string& name);
TextResult type_text(shell::AppHandle& app, const std::string& text);

// PDFs (sync).
TextResult read_pdf(shell::AppHandle& app, const std::string& path);
TextResult write_pdf(shell::AppHandle& app, const std::string& path, const std::string& content,
                     const std::optional<std::string>& format);

// Grants and path canonicalisation (sync).
TextResult grant_file_access(shell::AppHandle& app, const std::string& path);
TextResult grant_folder_access(shell::AppHandle& app, const std::string& path, bool recursive);
TextResult canonicalize_agent_path(shell::AppHandle& app, const std::string& path,
                                   bool allow_missing_leaf);

// Chat attachments (task): the chosen path, or nullopt when the user cancels.
std::expected<std::optional<std::string>, std::string> pick_chat_file(shell::AppHandle& app);

}  // namespace ulmio::tools
