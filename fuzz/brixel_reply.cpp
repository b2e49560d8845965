// brixel's native front reading its daemon's reply. Invariants: the exit status of a finished
// run is one a process can have (0 to 255), and the reply reads the same in any pieces.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "invariants.h"
#include "wire.h"

namespace {

brixel_front::ReplyState read_in_pieces(std::string_view reply, std::size_t step) {
  brixel_front::ReplyReader reader;
  brixel_front::ReplyState state = brixel_front::Incomplete{};
  for (std::size_t at = 0; at < reply.size(); at += step) {
    state = reader.feed(reply.substr(at, step));
    if (!std::holds_alternative<brixel_front::Incomplete>(state)) break;
  }
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 16;
  const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto whole = read_in_pieces(reply, reply.size() + 1);
  const auto pieces = read_in_pieces(reply, step);
  fuzz::check(whole.index() == pieces.index(), "the reply reads differently in pieces");
  if (const auto* done = std::get_if<brixel_front::Finished>(&whole)) {
    fuzz::check(done->exit_code >= 0 && done->exit_code <= 255, "exit status out of range");
    const auto* other = std::get_if<brixel_front::Finished>(&pieces);
    fuzz::check(other->exit_code == done->exit_code && other->output == done->output,
                "the reply reads differently in pieces");
  }
  return 0;
}
