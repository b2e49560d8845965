#pragma once
// The content-security policy that the shell serves with each page, built from the
// application's base policy.
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The policy served with a page: `base` with the page's hashes and the shell's nonces appended
// to "script-src" and "style-src" (a directive that is missing is added). A directive holding
// 'unsafe-inline' is left as it is: a hash or nonce beside it would make the browser ignore
// 'unsafe-inline' and block the inline styles the policy means to admit.
std::string page_policy(std::string_view base, const std::vector<std::string>& script_sources,
                        const std::vector<std::string>& style_sources);

}  // namespace shell
