#include "runtime/json_text.hpp"

namespace stuntline::runtime {

namespace {

struct TooDeep {};

}  // namespace

JsonText parseJsonText(std::string_view text, int maxDepth) {
  JsonText out;
  if (text.find('\0') != std::string_view::npos) {
    out.problem = "is not valid JSON (it holds a NUL byte)";
    return out;
  }
  // The parser itself keeps its own stack; only what comes after it recurses,
  // so the depth is checked as the text is read.
  auto limit = [maxDepth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= maxDepth)
      throw TooDeep{};
    return true;
  };
  try {
    out.value = nlohmann::json::parse(text.begin(), text.end(), limit);
  } catch (const TooDeep&) {
    out.problem = "is not valid JSON for the game (it nests deeper than " + std::to_string(maxDepth) + " levels)";
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at ..." reads better without its tag.
    if (auto cut = what.find("] "); cut != std::string::npos) what.erase(0, cut + 2);
    out.problem = "is not valid JSON (" + what + ")";
  }
  if (!out) out.value = nullptr;
  return out;
}

}  // namespace stuntline::runtime
