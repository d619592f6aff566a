#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace stuntline::world {

/// A level or vehicle file's text as a JSON document, or why it can't be one.
struct LevelJson {
  std::unique_ptr<char[]> text;  ///< the text as read in place: `value`'s strings point into it
  rapidjson::Document value;
  std::string problem;  ///< empty when `value` holds the text's value
  explicit operator bool() const { return problem.empty(); }
};

/// Reads `text` with the fast parser, to exactly the document the game's
/// general JSON reader (nlohmann-json) makes of it: the same texts are
/// refused, with the same messages ("not valid JSON (...)"); numbers are the
/// same (a whole number that fits 64 bits stays whole, positive ones
/// unsigned; any other number is the double strtod reads, as there); text
/// after a NUL byte is ignored as there. Only one thing differs: arrays and
/// objects may not nest deeper than runtime::kMaxJsonDepth. An object may
/// hold a key twice: look its members up with member(), which takes the
/// last, as that reader keeps.
LevelJson readLevelJson(std::string_view text);

/// The object's member named `key` (its last, if the key repeats), or null.
const rapidjson::Value* member(const rapidjson::Value& object, std::string_view key);

inline std::string_view textOf(const rapidjson::Value& string) {
  return {string.GetString(), string.GetStringLength()};
}

namespace detail {
/// The double strtod reads from `number` (JSON's number syntax), taken in
/// one exact step where the digits and the power of ten allow it.
double readDouble(std::string_view number);
}  // namespace detail

}  // namespace stuntline::world
