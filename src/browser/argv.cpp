/*
 * Turns browser command arguments into the word lists that follow a verb, or into an error text.
 * The single-command builders leave the verb out, because their callers pass it separately.
 * BatchStep::into_argv reads its fields from JSON, mostly sends them through the same builders and
 * puts the verb in front, so a batch step and a direct command share their limits. The last
 * functions prepare the batch run itself: its flags, its standard input and its time limit. No
 * state is kept between calls.
 */
#include "browser/argv.h"

#include <algorithm>
#include <array>

#include "base/json_text.h"
#include "browser/checks.h"

namespace ulmio::browser {
namespace {

using Json = shell::Json;
using Fail = std::unexpected<std::string>;

constexpr std::size_t kTextMax = 5000;
constexpr std::size_t kSelectorMax = 500;
constexpr std::uint32_t kWaitMaxMs = 30000;
constexpr std::uint32_t kPixelsMax = 50000;

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The size test is true once a word has been written, since the bracket alone is one byte: the
// words a and b give ["a", "b"]. Words are not escaped, which suits the fixed lists in find_args.
std::string quoted_list(std::initializer_list<std::string_view> words) {
  std::string out = "[";
  for (auto w : words) {
    if (out.size() > 1) out += ", ";
    out += "\"" + std::string(w) + "\"";
  }
  return out + "]";
}

// Initialising from braces ties the backing array's lifetime to this object, so the words last as
// long as the program.
const std::initializer_list<std::string_view> kDirections = {"up", "down", "left", "right"};

// The pointer refers into the step itself and is valid only while the step is alive and unchanged;
// null means the field is absent.
const Json* field(const BatchStep& step, const char* name) {
  auto it = step.fields.find(name);
  return it == step.fields.end() ? nullptr : &*it;
}
// A missing field and one of another type both become the empty string. A missing target is
// therefore refused by validate_target, while a missing fill text counts as empty text.
std::string text_field(const BatchStep& step, const char* name) {
  const Json* v = field(step, name);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}
// Unlike text_field, this keeps "absent" apart from "empty", which the wait step needs to tell
// whether a selector was given.
std::optional<std::string> optional_text_field(const BatchStep& step, const char* name) {
  const Json* v = field(step, name);
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}
// A fraction such as 2.5 or a quoted number counts as absent, so a scroll step holding one goes
// out without an amount.
std::optional<std::uint32_t> optional_u32_field(const BatchStep& step, const char* name) {
  const Json* v = field(step, name);
  if (v && v->is_number_integer()) return v->get<std::uint32_t>();
  return std::nullopt;
}

// A failed list passes through with its error unchanged, so callers can wrap a builder without
// testing its result first.
ArgsResult with_verb(const char* verb, ArgsResult rest) {
  if (!rest) return rest;
  rest->insert(rest->begin(), verb);
  return rest;
}

}  // namespace

// The flags are checked and built even when a later page is asked for, although browser_snapshot
// then answers from its cache: depth 25 with page 3 is still an error.
std::expected<SnapshotRequest, std::string> snapshot_request(
    const std::optional<SnapshotOpts>& opts) {
  SnapshotRequest req;
  if (!opts) return req;
  if (opts->interactive.value_or(false)) req.args.push_back("-i");
  if (opts->urls.value_or(false)) req.args.push_back("-u");
  if (opts->compact.value_or(false)) req.args.push_back("-c");
  // Out of range depths are refused, not clamped; 1 and 20 both pass.
  if (opts->depth) {
    if (*opts->depth < 1 || *opts->depth > 20)
      return Fail(std::string("depth must be between 1 and 20"));
    req.args.push_back("-d");
    req.args.push_back(std::to_string(*opts->depth));
  }
  if (opts->selector) {
    if (auto c = check_len("selector", opts->selector->size(), kSelectorMax); !c)
      return Fail(c.error());
    req.args.push_back("-s");
    req.args.push_back(*opts->selector);
  }
  // The page is dereferenced only when it is at least 2, which the default of 1 cannot reach. Page
  // 0 becomes 1, page 5 stays 5.
  req.page = opts->page.value_or(1) >= 2 ? *opts->page : 1;
  return req;
}

ArgsResult open_args(const std::string& url) {
  if (auto c = validate_url(url); !c) return Fail(c.error());
  return Args{url};
}

// What the target means depends on the action: a url for "new", a tab id for "switch". Its length
// is checked before the action is looked at, so an overlong target fails even with "list", which
// drops it.
ArgsResult tab_args(const std::string& action, const std::optional<std::string>& target) {
  if (target) {
    if (auto c = check_len("target", target->size(), 2000); !c) return Fail(c.error());
  }
  if (action == "list") return Args{};
  if (action == "new") {
    if (!target) return Args{"new"};
    if (auto c = validate_url(*target); !c) return Fail(c.error());
    return Args{"new", *target};
  }
  if (action == "close") return target ? Args{"close", *target} : Args{"close"};
  if (action == "switch") {
    if (!target) return Fail(std::string("switch requires a tab id (t1, t2\xE2\x80\xA6)"));
    // Switching has no word of its own in the list: the id directly follows the verb, so switching
    // to t2 gives just {"t2"}.
    return Args{*target};
  }
  return Fail(std::string("action must be list, new, switch, or close"));
}

ArgsResult diff_snapshot_args(const std::optional<std::string>& selector) {
  // The caller's verb is "diff", so the kind of diff has to be the first word here.
  Args args{"snapshot"};
  if (selector) {
    if (auto c = check_len("selector", selector->size(), kSelectorMax); !c) return Fail(c.error());
    args.push_back("--selector");
    args.push_back(*selector);
  }
  return args;
}

Args screenshot_args(std::optional<bool> full) {
  return full.value_or(false) ? Args{"--full"} : Args{};
}

// The check sees the text as given, so outer white space counts towards the limit although
// normalize_target trims it afterwards. " e12 " becomes "@e12".
ArgsResult target_args(const std::string& target) {
  if (auto c = validate_target(target); !c) return Fail(c.error());
  return Args{normalize_target(target)};
}

ArgsResult get_text_args(const std::string& target) {
  if (auto c = validate_target(target); !c) return Fail(c.error());
  return Args{"text", target};
}

// The verb is "get", and the first word says what to get. In contrast to get_text_args the target
// is normalized, so "e5" becomes "@e5".
ArgsResult get_value_args(const std::string& target) {
  if (auto c = validate_target(target); !c) return Fail(c.error());
  return Args{"value", normalize_target(target)};
}

// The name goes to check_len alone and never into the list. The text is passed on unaltered, with
// its limit counted in bytes, not characters.
ArgsResult target_text_args(const std::string& target, std::string_view text_name,
                            const std::string& text) {
  if (auto c = validate_target(target); !c) return Fail(c.error());
  if (auto c = check_len(text_name, text.size(), kTextMax); !c) return Fail(c.error());
  return Args{normalize_target(target), text};
}

// Only the target is returned; browser_upload appends one path per file. Checking the count here
// means that a wrong number is refused before any file is opened or copied.
ArgsResult upload_start_args(const std::string& target, std::size_t file_count) {
  if (auto c = validate_target(target); !c) return Fail(c.error());
  if (file_count < 1 || file_count > 10) return Fail(std::string("upload requires 1-10 files"));
  return Args{normalize_target(target)};
}

ArgsResult press_args(const std::string& key) {
  if (auto c = check_len("key", key.size(), 64); !c) return Fail(c.error());
  return Args{key};
}

ArgsResult keyboard_insert_args(const std::string& text) {
  if (auto c = check_len("text", text.size(), kTextMax); !c) return Fail(c.error());
  return Args{"inserttext", text};
}

ArgsResult frame_args(const std::string& selector) {
  if (auto c = check_len("selector", selector.size(), kSelectorMax); !c) return Fail(c.error());
  if (selector.empty()) return Fail(std::string("selector (or \"main\") is required"));
  return Args{selector};
}

// Milliseconds win when both are given, and the selector is then neither used nor checked: 500
// with "#a" gives {"500"}. Zero is accepted, and 30000 is the largest value that passes.
ArgsResult wait_args(std::optional<std::uint32_t> milliseconds,
                     const std::optional<std::string>& selector) {
  if (milliseconds) {
    if (*milliseconds > kWaitMaxMs) return Fail(std::string("max 30000ms"));
    return Args{std::to_string(*milliseconds)};
  }
  if (!selector) return Fail(std::string("provide milliseconds or selector"));
  if (auto c = check_len("selector", selector->size(), kSelectorMax); !c) return Fail(c.error());
  return Args{*selector};
}

// Without pixels the amount is left out instead of being filled in here. 50000 passes, 50001 is
// refused.
ArgsResult scroll_args(const std::string& direction, std::optional<std::uint32_t> pixels) {
  if (!one_of(direction, kDirections))
    return Fail(std::string("direction must be up, down, left, or right"));
  if (pixels && *pixels > kPixelsMax) return Fail(std::string("pixels too large"));
  Args args{direction};
  if (pixels) args.push_back(std::to_string(*pixels));
  return args;
}

ArgsResult dialog_args(const std::string& action, const std::optional<std::string>& text) {
  // A text given with these two actions is dropped without a length check; only "accept" carries
  // it.
  if (action == "dismiss" || action == "status") return Args{action};
  if (action == "accept") {
    if (!text) return Args{"accept"};
    if (auto c = check_len("text", text->size(), kTextMax); !c) return Fail(c.error());
    return Args{"accept", *text};
  }
  return Fail(std::string("action must be accept, dismiss, or status"));
}

ArgsResult find_args(const std::string& locator, const std::string& value,
                     const std::string& action, const std::optional<std::string>& text) {
  static const std::initializer_list<std::string_view> kLocators = {
      "role", "text", "label", "placeholder", "alt", "title", "testid"};
  static const std::initializer_list<std::string_view> kActions = {
      "click", "fill", "type", "hover", "focus", "check", "uncheck", "text", "value"};
  if (!one_of(locator, kLocators)) return Fail("locator must be one of " + quoted_list(kLocators));
  if (!one_of(action, kActions)) return Fail("action must be one of " + quoted_list(kActions));
  if (auto c = check_len("value", value.size(), kSelectorMax); !c) return Fail(c.error());
  // Only a missing text is refused; an empty one is let through. With the other actions a text is
  // optional, but is still appended when given.
  if ((action == "fill" || action == "type") && !text)
    return Fail(std::string("fill/type require `text`"));
  // The order matters, as the words are positional: role, button, click gives {"role", "button",
  // "click"}, with the text as a fourth word.
  Args args{locator, value, action};
  if (text) {
    if (auto c = check_len("text", text->size(), kTextMax); !c) return Fail(c.error());
    args.push_back(*text);
  }
  return args;
}

// Each branch names the fields its verb reads; other fields in the step are ignored. Down with 300
// pixels becomes {"scroll", "down", "300"}. A new verb needs a branch here, or it ends in the
// unknown verb error.
std::expected<std::vector<std::string>, std::string> BatchStep::into_argv() const {
  const BatchStep& s = *this;
  if (verb == "open") return with_verb("open", open_args(text_field(s, "url")));
  if (verb == "click" || verb == "check" || verb == "uncheck" || verb == "scrollintoview") {
    auto args = target_args(text_field(s, "target"));
    if (!args) return args;
    args->insert(args->begin(), verb);
    return args;
  }
  if (verb == "fill" || verb == "type") {
    auto args = target_text_args(text_field(s, "target"), "text", text_field(s, "text"));
    if (!args) return args;
    args->insert(args->begin(), verb);
    return args;
  }
  if (verb == "select")
    return with_verb("select",
                     target_text_args(text_field(s, "target"), "value", text_field(s, "value")));
  if (verb == "press") return with_verb("press", press_args(text_field(s, "key")));
  if (verb == "insert") {
    // The one verb that is renamed: inserting "hi" gives {"keyboard", "inserttext", "hi"}.
    auto args = keyboard_insert_args(text_field(s, "text"));
    return with_verb("keyboard", std::move(args));
  }
  if (verb == "scroll") {
    const auto direction = text_field(s, "direction");
    // scroll_args makes the same test; doing it here first gives the error its batch wording. The
    // wait branch tests for its two fields early for the same reason.
    if (!one_of(direction, kDirections))
      return Fail(std::string("scroll direction must be up/down/left/right"));
    return with_verb("scroll", scroll_args(direction, optional_u32_field(s, "pixels")));
  }
  if (verb == "wait") {
    auto ms = optional_u32_field(s, "milliseconds");
    auto selector = optional_text_field(s, "selector");
    if (!ms && !selector) return Fail(std::string("wait needs milliseconds or selector"));
    return with_verb("wait", wait_args(ms, selector));
  }
  if (verb == "frame") {
    const auto selector = text_field(s, "selector");
    if (auto c = check_len("selector", selector.size(), kSelectorMax); !c) return Fail(c.error());
    if (selector.empty()) return Fail(std::string("frame selector (or \"main\") is required"));
    return Args{"frame", selector};
  }
  return Fail("unknown batch verb: " + verb);
}

Args batch_args(bool bail) { return bail ? Args{"--json", "--bail"} : Args{"--json"}; }

std::string batch_stdin(const std::vector<Args>& lists) {
  Json array = Json::array();
  // Each list becomes a nested array, so one step opening u gives [["open","u"]], and no steps
  // give [].
  for (const auto& list : lists) array.push_back(list);
  return base::json::write(array);
}

int batch_timeout_secs(std::size_t steps) {
  // Five steps make 40, raised to 60, so 90 in all; ten give 80 and 110; fifty give 400, cut to
  // 170, and 200. Above 1000 steps a fixed 8000 replaces the product, which keeps the
  // multiplication from overflowing and clamps to the same 170.
  const std::size_t per_step = std::clamp<std::size_t>(steps > 1000 ? 8000 : 8 * steps, 60, 170);
  return static_cast<int>(per_step) + 30;
}

}  // namespace ulmio::browser
