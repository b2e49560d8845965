#pragma once
// Ready-made sequences that act on another application and read its tree around the action:
// act then read; read, act, wait, read and diff; the same with on-screen feedback.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "accessibility_traversal.h"
#include "app_opener.h"
#include "feedback_overlays.h"
#include "traversal_diff.h"

namespace ulmio::axolin::combined_actions {

template <class T>
using Result = std::expected<T, AxolinError>;

Result<ResponseData> open_and_traverse_app(ax::Platform& p, FeedbackTarget t,
                                           const std::string& identifier,
                                           bool only_visible_elements);
Result<ResponseData> click_and_traverse_app(ax::Platform& p, FeedbackTarget t, ax::Point point,
                                            int pid, bool only_visible_elements);
Result<ResponseData> press_key_and_traverse_app(ax::Platform& p, FeedbackTarget t,
                                                std::uint16_t key_code, std::uint64_t flags,
                                                int pid, bool only_visible_elements);
Result<ResponseData> write_text_and_traverse_app(ax::Platform& p, FeedbackTarget t,
                                                 const std::string& text, int pid,
                                                 bool only_visible_elements);

Result<ActionDiffResult> click_with_diff(ax::Platform& p, FeedbackTarget t, ax::Point point,
                                         int pid, bool only_visible_elements,
                                         std::uint64_t delay_after_action_nano);
Result<ActionDiffResult> press_key_with_diff(ax::Platform& p, FeedbackTarget t,
                                             std::uint16_t key_code, std::uint64_t flags, int pid,
                                             bool only_visible_elements,
                                             std::uint64_t delay_after_action_nano);
Result<ActionDiffResult> write_text_with_diff(ax::Platform& p, FeedbackTarget t,
                                              const std::string& text, int pid,
                                              bool only_visible_elements,
                                              std::uint64_t delay_after_action_nano);

Result<ActionDiffResult> click_with_action_and_traversal_highlight(
    ax::Platform& p, FeedbackTarget t, ax::Point point, int pid, bool only_visible_elements,
    double action_highlight_duration, double traversal_highlight_duration,
    std::uint64_t delay_after_action_nano);
Result<ActionDiffResult> press_key_with_action_and_traversal_highlight(
    ax::Platform& p, FeedbackTarget t, std::uint16_t key_code, std::uint64_t flags, int pid,
    bool only_visible_elements, double action_highlight_duration,
    double traversal_highlight_duration, std::uint64_t delay_after_action_nano);
Result<ActionDiffResult> write_text_with_action_and_traversal_highlight(
    ax::Platform& p, FeedbackTarget t, const std::string& text, int pid, bool only_visible_elements,
    std::optional<double> action_highlight_duration, double traversal_highlight_duration,
    std::uint64_t delay_after_action_nano);

}  // namespace ulmio::axolin::combined_actions
