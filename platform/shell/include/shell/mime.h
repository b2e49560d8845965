#pragma once
// MIME types of the embedded web UI's files, by file extension.
#include <string_view>

namespace shell {

// The type served for `path` ("/assets/index-3f2a.js" → "text/javascript"); text types carry
// "; charset=utf-8". Unknown extensions are "application/octet-stream".
std::string_view mime_type_for_path(std::string_view path);

}  // namespace shell
