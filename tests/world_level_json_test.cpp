// The level files' JSON reader: whatever text it is given, it takes and
// refuses what the game's general JSON reader (nlohmann-json) takes and
// refuses, says why in the same words, and makes the same values of it,
// down to the bits of every number; only nesting deeper than the game's
// limit is refused on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/json_text.hpp"
#include "world/level_json.hpp"

namespace stuntline::world {
namespace {

using nlohmann::json;

// Binary mode keeps each byte as stored, so the readers and the mutations see the file's own line
// ends. A file that cannot be opened gives an empty text.
std::string readAsset(const std::string& name) {
  std::ifstream in(std::string(STUNTLINE_TEST_ASSET_DIR) + "/levels/" + name, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// Hexfloat shows the exact value and the raw word shows the sign and last bit, so 0 and -0, or
// neighbours that print alike in decimal, can be told apart in a failure.
std::string bitsOf(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  std::ostringstream os;
  os << std::hexfloat << d << " (0x" << std::hex << u << ")";
  return os.str();
}

/// Whether the document's value is the general reader's: the same kinds,
/// texts and numbers (whole ones as whole, unsigned ones as unsigned, doubles
/// to the bit), and objects holding the same keys with their last values.
::testing::AssertionResult sameValue(const rapidjson::Value& r, const json& n,
                                     const std::string& at = "") {
  // The path grows with the recursion, /key for a member and [i] for an item, so a mismatch deep
  // in a file reads like at '/a[2]/x'.
  auto differ = [&](const std::string& why) {
    return ::testing::AssertionFailure() << "at '" << at << "': " << why;
  };
  switch (n.type()) {
    case json::value_t::null:
      return r.IsNull() ? ::testing::AssertionSuccess() : differ("not null");
    case json::value_t::boolean:
      return r.IsBool() && r.GetBool() == n.get<bool>() ? ::testing::AssertionSuccess()
                                                        : differ("not the same boolean");
    case json::value_t::string:
      return r.IsString() && textOf(r) == n.get_ref<const std::string&>()
                 ? ::testing::AssertionSuccess()
                 : differ("not the same text");
    case json::value_t::number_unsigned:
      // nlohmann-json keeps a whole number without a minus sign as unsigned, so 5 comes here while
      // -5, and also -0 as whole 0, goes to the next case.
      return r.IsNumber() && !r.IsDouble() && r.IsUint64() &&
                     r.GetUint64() == n.get<std::uint64_t>()
                 ? ::testing::AssertionSuccess()
                 : differ("not the same unsigned number " + n.dump());
    case json::value_t::number_integer:
      return r.IsNumber() && !r.IsDouble() && r.IsInt64() && r.GetInt64() == n.get<std::int64_t>()
                 ? ::testing::AssertionSuccess()
                 : differ("not the same whole number " + n.dump());
    case json::value_t::number_float: {
      if (!r.IsDouble()) return differ("not a double: " + n.dump());
      const double a = r.GetDouble(), b = n.get<double>();
      // Bytes are compared because == calls 0.0 and -0.0 equal, though they differ in the sign
      // bit.
      return std::memcmp(&a, &b, sizeof a) == 0
                 ? ::testing::AssertionSuccess()
                 : differ("double " + bitsOf(a) + " is not " + bitsOf(b));
    }
    case json::value_t::array:
      if (!r.IsArray() || r.Size() != n.size()) return differ("not an array of the same size");
      for (std::size_t i = 0; i < n.size(); ++i)
        if (auto same = sameValue(r[static_cast<rapidjson::SizeType>(i)], n[i],
                                  at + "[" + std::to_string(i) + "]");
            !same)
          return same;
      return ::testing::AssertionSuccess();
    case json::value_t::object: {
      if (!r.IsObject()) return differ("not an object");
      for (const auto& [key, value] : n.items()) {
        // member() must give the last of repeated keys here, since that is the value the general
        // reader kept.
        const rapidjson::Value* m = member(r, key);
        if (m == nullptr) return differ("no member " + key);
        if (auto same = sameValue(*m, value, at + "/" + key); !same) return same;
      }
      // The loop above shows that every key of n is in r; this shows that r has no others. The
      // document may still hold a repeated key twice, so {"x": 1, "y": 2, "x": 3} gives three
      // names, two once sorted and made unique, which matches the two in n.
      std::vector<std::string_view> keys;
      for (const auto& m : r.GetObject()) keys.push_back(textOf(m.name));
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      return keys.size() == n.size() ? ::testing::AssertionSuccess()
                                     : differ("keys the general reader does not hold");
    }
    default:
      return differ("a kind the general reader does not make");
  }
}

/// Reads `text` both ways: both take it and make the same value, or both
/// refuse it and say the same.
::testing::AssertionResult readAlike(const std::string& text) {
  const LevelJson fast = readLevelJson(text);
  json general;
  std::string refusal;
  try {
    general = json::parse(text);
  } catch (const json::exception& e) {
    // what() holds the parser's message with the position, so the level reader has to agree on
    // where the text went wrong, not just that it did.
    refusal = std::string("not valid JSON (") + e.what() + ")";
  }
  // Entered when either side refuses. If only one does, an empty text is compared with a filled
  // one and the check fails; if both do, the wording decides. Values are compared only once both
  // have taken the text.
  if (!refusal.empty() || !fast)
    return fast.problem == refusal ? ::testing::AssertionSuccess()
                                   : ::testing::AssertionFailure()
                                         << "the general reader says \"" << refusal
                                         << "\", the level reader \"" << fast.problem << "\"";
  return sameValue(fast.value, general);
}

// Depth counts the brackets alone: nested(2) is [[0]], and the number inside adds no level.
std::string nested(int depth, const std::string& inner = "0") {
  return std::string(static_cast<std::size_t>(depth), '[') + inner +
         std::string(static_cast<std::size_t>(depth), ']');
}

std::string nestedObjects(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{\"a\":";
  return s + "1" + std::string(static_cast<std::size_t>(depth), '}');
}

TEST(LevelJson, EdgesWhereTwoParsersCouldDifferReadAsTheGeneralReaderReadsThem) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A std::string rather than a char pointer, so that texts with a NUL in them, written with the
    // s suffix, keep the bytes after it.
    std::string text;
    // The outcome is fixed for each case, because two readers that both wrongly refused a text
    // would still agree.
    bool taken;
  };
  // 18 digits and 291 zeros make 309 digits, the value 1.7976931348623158e308. It lies just above
  // the largest double but less than half a step away, so it rounds down to it;
  // 1.7976931348623159e308 in the table is past the halfway point and is refused.
  const std::string nearMax = std::string("179769313486231580").append(291, '0');  // DBL_MAX
  const std::vector<Case> cases{
      // Objects and keys.
      {"a repeated key: the last one wins", R"({"x": 1, "y": 2, "x": 3})", true},
      {"a repeated key holding another kind", R"({"x": {"a": 1}, "x": [1, 2]})", true},
      {"keys differing only after a NUL escape", R"({"x": 1, "x\u0000": 2})", true},
      {"an empty key", R"({"": 1})", true},
      {"a key that is not a text", R"({1: 2})", false},
      {"a trailing comma", R"({"x": 1,})", false},
      {"a comment", "{\"x\": 1 /* one */}", false},
      // Whole numbers and their widths.
      {"minus zero is whole", "-0", true},
      {"minus zero point zero is a double", "-0.0", true},
      {"the largest unsigned whole number", "18446744073709551615", true},
      {"one past it is a double", "18446744073709551616", true},
      {"the smallest signed whole number", "-9223372036854775808", true},
      {"one below it is a double", "-9223372036854775809", true},
      {"thirty digits", "123456789012345678901234567890", true},
      {"309 digits that round to the largest double", nearMax, true},
      {"a whole number beyond any double", std::string("1").append(400, '0'), false},
      // Doubles.
      {"beyond any double", "1e400", false},
      {"beyond any double, negative", "-1e400", false},
      {"just past the largest double", "1.7976931348623159e308", false},
      {"the largest double", "1.7976931348623157e308", true},
      {"zero to a huge power", "0e400", true},
      {"zero point zero to a huge power", "0.0e309", true},
      {"a huge power of ten below one", "1e-99999999999", true},
      {"below the smallest double", "1e-400", true},
      {"the smallest subnormal", "4.9e-324", true},
      {"the largest subnormal", "2.2250738585072011e-308", true},
      {"more digits than a double holds",
       "0.1000000000000000055511151231257827021181583404541015625", true},
      {"a halfway case", "9007199254740993", true},
      {"a halfway case as a double", "9007199254740993.0", true},
      {"an exponent with a plus", "1E+2", true},
      {"a whole number written with an exponent", "1e2", true},
      // Number syntax.
      {"a leading zero", "01", false},
      {"a point with no digits after", "1.", false},
      {"a point with no digits before", ".5", false},
      {"a plus sign", "+1", false},
      {"an exponent with no digits", "1e", false},
      {"hexadecimal", "0x10", false},
      {"NaN", "NaN", false},
      {"Infinity", "-Infinity", false},
      // Texts, escapes and UTF-8.
      {"a NUL escape", R"("a\u0000b")", true},
      {"a surrogate pair", R"("\ud83d\ude00")", true},
      {"a lone high surrogate", R"("\ud800")", false},
      {"a high surrogate before a letter", R"("\ud800\u0041")", false},
      {"a lone low surrogate", R"("\udc00")", false},
      {"a lone low surrogate as a key", R"({"\udfff": 1})", false},
      {"an escaped slash", R"("\/")", true},
      {"an unknown escape", R"("\x41")", false},
      {"a short unicode escape", R"("\u12")", false},
      {"a raw tab in a text", "\"a\tb\"", false},
      {"a raw DEL in a text",
       "\"a\x7f"
       "b\"",
       true},
      {"two-byte UTF-8", "\"\xc3\xa9\"", true},
      {"four-byte UTF-8", "\"\xf0\x9f\x98\x80\"", true},
      {"an overlong slash", "\"\xc0\xaf\"", false},
      {"a surrogate in UTF-8", "\"\xed\xa0\x80\"", false},
      {"beyond U+10FFFF", "\"\xf4\x90\x80\x80\"", false},
      {"a lone continuation byte", "\"\x80\"", false},
      {"a cut sequence at the end", "\"\xe2\x82", false},
      {"a byte no UTF-8 holds", "\"\xff\"", false},
      {"a non-ASCII byte outside any text", "[1]\xc3\xa9", false},
      // Where the text ends.
      {"nothing", "", false},
      {"only white space", " \n\t\r ", false},
      {"a form feed", "\f1", false},
      {"two values", "1 2", false},
      {"a NUL after the value: the rest is not read", "[1]\0 garbage"s, true},
      {"bad UTF-8 after a NUL", "[1]\0\xff"s, true},
      {"a NUL inside a text", "\"a\0b\""s, false},
      {"a NUL first", "\0[1]"s, false},
      {"a byte order mark", "\xef\xbb\xbf[1]", true},
      {"half a byte order mark", "\xef\xbb[1]", false},
      {"a byte order mark after white space", " \xef\xbb\xbf[1]", false},
      {"cut short", R"({"x": [1, 2)", false},
      {"a literal cut short", "tru", false},
      {"a literal run on", "nullx", false},
      // Nesting up to the limit.
      {"64 levels", nested(runtime::kMaxJsonDepth), true},
      {"64 levels of objects", nestedObjects(runtime::kMaxJsonDepth), true},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(readAlike(c.text)) << c.what;
    EXPECT_EQ(bool(readLevelJson(c.text)), c.taken)
        << c.what << ": " << readLevelJson(c.text).problem;
  }
}

TEST(LevelJson, ARepeatedKeyHoldsItsLastValue) {
  // The two values of x differ in kind, so the array can only come from the second one.
  const LevelJson read = readLevelJson(R"({"x": 1, "y": 2, "x": [3]})");
  ASSERT_TRUE(read) << read.problem;
  const rapidjson::Value* x = member(read.value, "x");
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(x->IsArray());
  EXPECT_EQ((*x)[0].GetInt(), 3);
  EXPECT_EQ(member(read.value, "z"), nullptr);
}

TEST(LevelJson, NestingDeeperThanTheLimitIsRefusedWithoutExhaustingTheStack) {
  const std::string tooDeep = "not valid JSON for the game (it nests deeper than " +
                              std::to_string(runtime::kMaxJsonDepth) + " levels)";
  struct Case {
    const char* what;
    std::string text;
  };
  // Exactly kMaxJsonDepth levels pass in the table of edges above, so one more is the first depth
  // refused. The unclosed arrays are also cut short, yet the depth must be what is reported, which
  // means the reader has to stop on the way down and not at the end of the text.
  const std::vector<Case> cases{
      {"65 arrays", nested(runtime::kMaxJsonDepth + 1)},
      {"65 objects", nestedObjects(runtime::kMaxJsonDepth + 1)},
      {"a million arrays", nested(1000000)},
      {"a million arrays never closed", std::string(1000000, '[')},
      // The general reader takes these two and the level reader copies its value.
      {"deep after a number only the general reader takes", "[0e400, " + nested(100) + "]"},
      {"deep after a byte order mark", std::string("\xef\xbb\xbf").append(nested(100))},
  };
  for (const Case& c : cases) {
    const LevelJson read = readLevelJson(c.text);
    EXPECT_EQ(read.problem, tooDeep) << c.what;
  }
}

TEST(LevelJson, NumbersAreTheDoublesStrtodReads) {
  // Hard cases for a quick reader: halfway points, long digit strings, the
  // ends of the range, and the edge of the one-step path (2^53, 10^22).
  const char* const hard[] = {"9007199254740992",
                              "9007199254740993.0",
                              "9007199254740994.0",
                              "9007199254740995.0",
                              "1e22",
                              "1e23",
                              "8.98846567431158e307",
                              "2.2250738585072014e-308",
                              "2.2250738585072011e-308",
                              "4.9406564584124654e-324",
                              "2.4703282292062327e-324",
                              "2.4703282292062328e-324",
                              "0.30000000000000004",
                              "123456789.123456789123",
                              "1234567890123456789e-10",
                              "12345678901234567890e-10",
                              "7.2057594037927933e16",
                              "3.0517578125e-05",
                              "100000000000000000000000.0",
                              "-0.0",
                              "2438.85",
                              "-0.07"};
  // Ties go to the even neighbour: 9007199254740993.0 lies halfway between two doubles and becomes
  // 9007199254740992, while 9007199254740995.0 becomes 9007199254740996. A reader that cuts off,
  // or that rounds every half up, gets one of them wrong.
  for (const char* text : hard) {
    const double fast = detail::readDouble(text), slow = std::strtod(text, nullptr);
    EXPECT_EQ(bitsOf(fast), bitsOf(slow)) << text;
  }
  // And numbers as level files write them, and longer, at random.
  std::mt19937_64 rng(20261223);
  // The seed is fixed, so a failing number comes back on the next run of the same build.
  for (int i = 0; i < 100000; ++i) {
    std::string text = rng() % 2 ? "-" : "";
    // A leading 0 stands alone, since JSON allows no further digits between it and the point;
    // otherwise one digit from 1 to 9 is followed by up to eleven more.
    if (rng() % 4 == 0) {
      text += '0';
    } else {
      text += static_cast<char>('1' + rng() % 9);
      for (int d = static_cast<int>(rng() % 12); d > 0; --d)
        text += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 3 != 0) {
      text += '.';
      // One to twenty digits, never none, as a point with nothing after it is not JSON. With
      // twelve before the point that makes up to 32 digits, more than a 64-bit whole number can
      // hold, so long digit strings are tried too.
      for (int d = 1 + static_cast<int>(rng() % 20); d > 0; --d)
        text += static_cast<char>('0' + rng() % 10);
    }
    // About a third get an exponent from -39 to 39, which reaches both sides of 10^22.
    if (rng() % 3 == 0) text += (rng() % 2 ? "e-" : "e") + std::to_string(rng() % 40);
    const double fast = detail::readDouble(text), slow = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(bitsOf(fast), bitsOf(slow)) << text;
  }
}

/// Small edits of a level file's text, hostile ones included.
std::string mutate(const std::string& text, std::mt19937& rng) {
  // These stand in for whatever value was there: numbers at the edge of their width, lone
  // surrogates, broken UTF-8 and nested arrays. Some make both readers refuse the file, others
  // only change the kind of a value.
  static const char* const kValues[] = {"1e400",
                                        "0e400",
                                        "-0",
                                        "-0.0",
                                        "18446744073709551616",
                                        "-9223372036854775809",
                                        "\"\\udc00\"",
                                        "\"\\ud800\"",
                                        "\"\\u0000\"",
                                        "\"\xc3\xa9\"",
                                        "\"\xed\xa0\x80\"",
                                        "\"\xff\"",
                                        "4.9e-324",
                                        "0.1000000000000000055511151231257827",
                                        "[[[[[[]]]]]]",
                                        "{}",
                                        "null"};
  // The last key holds an escaped NUL after x, so a lookup that stops at the NUL would take it for
  // x.
  static const char* const kKeys[] = {"\"x\"",    "\"name\"", "\"class\"",
                                      "\"type\"", "\"\"",     "\"x\\u0000\""};
  std::string s = text;
  std::uniform_int_distribution<std::size_t> pos(0, s.size() - 1);
  switch (rng() % 6) {
    case 0:
      s.resize(pos(rng));
      break;
    case 1:
      s[pos(rng)] = static_cast<char>(rng() % 256);
      break;
    case 2:
      // Copies 1 to 40 bytes from one place to another, which can repeat members, split a text or
      // unbalance the brackets.
      s.insert(pos(rng), s.substr(pos(rng), 1 + rng() % 40));
      break;
    case 3: {
      // A key again, so the object holds it twice.
      const std::size_t at = s.find('{', pos(rng));
      // The new member goes straight after the brace, ahead of the object's own, so {"x": 5} can
      // become {"x": null, "x": 5} and the old value still has to win. Without a brace after the
      // chosen place the text stays as it is.
      if (at != std::string::npos)
        s.insert(at + 1, std::string(kKeys[rng() % std::size(kKeys)]) + ": " +
                             kValues[rng() % std::size(kValues)] + ", ");
      break;
    }
    case 4:
      // The NUL is built as a one-byte string, because a plain literal would end at it and insert
      // nothing. A byte order mark is skipped only at the very start; further on it is ordinary
      // text inside quotes and an error outside them.
      s.insert(pos(rng), rng() % 2 ? std::string(1, '\0') : "\xef\xbb\xbf");
      break;
    default: {
      const std::size_t at = s.find(": ", pos(rng));
      if (at == std::string::npos) break;
      // The value is taken to run from after the colon and space to the next comma, closing
      // bracket or line end. In "x": [1, 2] only [1 is replaced, which leaves broken text that
      // both readers must refuse alike.
      const std::size_t end = s.find_first_of(",}]\n", at + 2);
      if (end != std::string::npos)
        s.replace(at + 2, end - at - 2, kValues[rng() % std::size(kValues)]);
      break;
    }
  }
  return s;
}

TEST(LevelJson, ThousandsOfMutatedFilesReadAsTheGeneralReaderReadsThem) {
  const std::string files[] = {readAsset("level1.json"), readAsset("level7.json"),
                               readAsset("vehicles.json")};
  std::mt19937 rng(20261223);
  int taken = 0, refused = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string text = mutate(files[i % std::size(files)], rng);
    if (rng() % 3 == 0) text = mutate(text, rng);
    ASSERT_TRUE(readAlike(text)) << "mutation " << i;
    // The conditional picks which counter to raise. With 2000 texts in all, both must pass 200.
    ++(readLevelJson(text) ? taken : refused);
  }
  // Both outcomes must occur, or the mutations test nothing.
  EXPECT_GT(taken, 200);
  EXPECT_GT(refused, 200);
}

}  // namespace
}  // namespace stuntline::world
