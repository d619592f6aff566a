// The level files' fast JSON reader against the game's general JSON reader,
// on any text: both refuse the same texts with the same message, and where
// they take one they make the same document (every number the same kind and
// the same bits, the last of a repeated key), except that the fast one also
// refuses nesting deeper than the game reads (and says so, when a text
// nests too deep before it breaks).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "runtime/json_text.hpp"
#include "world/level_json.hpp"

namespace {

using stuntline::fuzz::check;

/// How deep `j` nests, counted no further than `limit` + 1 (so a deep value
/// costs no deep recursion here).
int boundedDepth(const nlohmann::json& j, int limit) {
  if (!j.is_structured()) return 0;
  if (limit < 0) return 1;
  int deepest = 0;
  for (const auto& v : j) deepest = std::max(deepest, boundedDepth(v, limit - 1));
  return deepest + 1;
}

/// Whether arrays and objects open deeper than `limit` somewhere in the text
/// (brackets in strings not counted), even if the text breaks off later.
bool opensDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// Whether the fast reader's value is the general reader's, exactly; `where`
/// gets the path to the first difference.
bool same(const rapidjson::Value& fast, const nlohmann::json& general, std::string& where) {
  using Type = nlohmann::json::value_t;
  switch (general.type()) {
    case Type::null:
      return fast.IsNull();
    case Type::boolean:
      return fast.IsBool() && fast.GetBool() == general.get<bool>();
    case Type::string:
      return fast.IsString() &&
             stuntline::world::textOf(fast) == general.get_ref<const std::string&>();
    case Type::number_float:
      return fast.IsDouble() && sameBits(fast.GetDouble(), general.get<double>());
    case Type::number_unsigned:
      return fast.IsUint64() && !fast.IsDouble() &&
             fast.GetUint64() == general.get<std::uint64_t>();
    case Type::number_integer:
      return fast.IsInt64() && !fast.IsDouble() && fast.GetInt64() == general.get<std::int64_t>();
    case Type::array:
      if (!fast.IsArray() || fast.Size() != general.size()) return false;
      for (rapidjson::SizeType i = 0; i < fast.Size(); ++i)
        if (!same(fast[i], general[i], where)) {
          where = "[" + std::to_string(i) + "]" + where;
          return false;
        }
      return true;
    case Type::object: {
      if (!fast.IsObject()) return false;
      std::map<std::string_view, const rapidjson::Value*> last;
      for (auto m = fast.MemberBegin(); m != fast.MemberEnd(); ++m)
        last[stuntline::world::textOf(m->name)] = &m->value;
      if (last.size() != general.size()) return false;
      for (auto it = general.begin(); it != general.end(); ++it) {
        const auto found = last.find(it.key());
        const rapidjson::Value* looked = stuntline::world::member(fast, it.key());
        if (found == last.end() || looked != found->second || !same(*found->second, *it, where)) {
          where = "." + it.key() + where;
          return false;
        }
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stuntline;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const world::LevelJson fast = world::readLevelJson(text);
  nlohmann::json general;
  std::string refused;
  try {
    general = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    refused = std::string("not valid JSON (") + e.what() + ")";
  }
  if (!refused.empty()) {
    if (fast) fuzz::fail("the fast reader took a text the general one refuses: " + refused);
    // Nesting too deep is found where it starts, before any fault further on.
    const bool deepFirst = fast.problem.find("nests deeper") != std::string::npos &&
                           opensDeeperThan(text, runtime::kMaxJsonDepth);
    if (fast.problem != refused && !deepFirst)
      fuzz::fail("the readers refuse with different messages: " + fast.problem + " / " + refused);
    return 0;
  }
  if (boundedDepth(general, runtime::kMaxJsonDepth) > runtime::kMaxJsonDepth) {
    check(!fast && fast.problem.find("nests deeper") != std::string::npos,
          "the fast reader took nesting deeper than the game reads");
    return 0;
  }
  if (!fast) fuzz::fail("the fast reader refused a text the general one takes: " + fast.problem);
  std::string where;
  if (!same(fast.value, general, where))
    fuzz::fail("the readers differ at " + (where.empty() ? std::string("the top") : where) +
               ": the general reader has " + general.dump());
  return 0;
}
