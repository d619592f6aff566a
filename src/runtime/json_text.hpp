#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace stuntline::runtime {

/// How deep arrays and objects may nest in JSON the game reads from outside
/// (saved records, script values). A record holds a number; anything deeper
/// than this is not ours, and copying or printing it would recurse that deep.
inline constexpr int kMaxJsonDepth = 64;

/// JSON text as read: the value, or why it can't be one.
struct JsonText {
  nlohmann::json value;
  std::string problem;  ///< empty when `value` holds the text's value
  explicit operator bool() const { return problem.empty(); }
};

/// Parses `text` as one JSON value. Refuses text that is not JSON, holds a
/// number beyond the range of a double, holds a NUL byte (which the parser
/// would take for the end of the text) or nests deeper than `maxDepth`.
JsonText parseJsonText(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace stuntline::runtime
