#include "world/level_json.hpp"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>
#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "runtime/json_text.hpp"

namespace stuntline::world {
namespace {

using rapidjson::SizeType;
using rapidjson::Value;

const std::string kTooDeep = "not valid JSON for the game (it nests deeper than " +
                             std::to_string(runtime::kMaxJsonDepth) + " levels)";

/// True when every byte from 0x80 up starts a well-formed UTF-8 sequence
/// (RapidJSON's own check: no overlong forms, surrogates or values beyond
/// U+10FFFF). Outside strings any such byte is a fault anyway, so this
/// checks the strings' text for the parse that follows; text it refuses
/// goes to the general reader, which also takes bad bytes after a NUL.
bool wellFormedUtf8(std::string_view text) {
  struct Discard {
    void Put(char) {}
  } discard;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    // Plain ASCII eight bytes at a time.
    std::uint64_t word;
    if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) {
      p += 8;
      continue;
    }
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    rapidjson::MemoryStream in(p, static_cast<std::size_t>(end - p));  // answers NUL at its end
    if (!rapidjson::UTF8<>::Validate(in, discard)) return false;
    p += in.Tell();
  }
  return true;
}

/// Builds the document from the parser's events. Stops the parse (returns
/// false) where the text nests too deep, and wherever the general reader
/// would refuse what the fast parser takes; numbers arrive as their text and
/// are read as the general reader reads them.
class Builder {
 public:
  /// `escapes`: whether the text holds a backslash at all.
  Builder(rapidjson::Document& doc, bool escapes) : doc_(doc), escapes_(escapes) {}
  bool tooDeep() const { return tooDeep_; }

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(std::int64_t i) { return doc_.Int64(i); }
  bool Uint64(std::uint64_t u) { return doc_.Uint64(u); }
  bool Double(double d) { return doc_.Double(d); }
  bool String(const char* s, SizeType n, bool copy) {
    return (!escapes_ || noLoneLowSurrogate(s, n)) && doc_.String(s, n, copy);
  }
  bool Key(const char* s, SizeType n, bool copy) {
    return (!escapes_ || noLoneLowSurrogate(s, n)) && doc_.Key(s, n, copy);
  }
  bool StartObject() { return enter() && doc_.StartObject(); }
  bool EndObject(SizeType members) { return leave() && doc_.EndObject(members); }
  bool StartArray() { return enter() && doc_.StartArray(); }
  bool EndArray(SizeType elements) { return leave() && doc_.EndArray(elements); }

  bool RawNumber(const char* s, SizeType n, bool) {
    const char* end = s + n;
    // A whole number: positive ones unsigned, negative ones signed, and a
    // double where it does not fit 64 bits. The digits read stop short of
    // the end only at a fraction or an exponent: then it is a double too.
    if (*s == '-') {
      std::int64_t i = 0;
      if (const auto r = std::from_chars(s, end, i); r.ec == std::errc() && r.ptr == end)
        return doc_.Int64(i);
    } else {
      std::uint64_t u = 0;
      if (const auto r = std::from_chars(s, end, u); r.ec == std::errc() && r.ptr == end)
        return doc_.Uint64(u);
    }
    const double d = detail::readDouble({s, n});
    // The general reader refuses a number beyond the range of a double.
    return std::isfinite(d) && doc_.Double(d);
  }

 private:
  bool enter() {
    if (++depth_ <= runtime::kMaxJsonDepth) return true;
    tooDeep_ = true;
    return false;
  }
  bool leave() {
    --depth_;
    return true;
  }
  /// A lone low surrogate escape (\uDC00 to \uDFFF without a high one before
  /// it) is refused by the general reader; the fast parser writes it as its
  /// three bytes, ED B0..BF xx. The text's own bytes are well-formed UTF-8,
  /// which never holds ED A0..BF, so only such an escape makes them.
  static bool noLoneLowSurrogate(const char* s, SizeType n) {
    const char* end = s + n;
    for (const char* p = s;
         (p = static_cast<const char*>(std::memchr(p, '\xED', end - p))) != nullptr; ++p)
      if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0) return false;
    return true;
  }

  rapidjson::Document& doc_;
  bool escapes_;
  int depth_ = 0;
  bool tooDeep_ = false;
};

/// The general reader's value as a document value; false where it nests too deep.
bool copyInto(const nlohmann::json& from, Value& to, Value::AllocatorType& alloc, int depth) {
  using Type = nlohmann::json::value_t;
  switch (from.type()) {
    case Type::object:
    case Type::array:
      if (depth >= runtime::kMaxJsonDepth) return false;
      if (from.is_object()) {
        to.SetObject();
        for (const auto& [key, v] : from.items()) {
          Value name(key.data(), static_cast<SizeType>(key.size()), alloc);
          Value item;
          if (!copyInto(v, item, alloc, depth + 1)) return false;
          to.AddMember(name, item, alloc);
        }
      } else {
        to.SetArray();
        for (const nlohmann::json& v : from) {
          Value item;
          if (!copyInto(v, item, alloc, depth + 1)) return false;
          to.PushBack(item, alloc);
        }
      }
      return true;
    case Type::string: {
      const auto& s = from.get_ref<const std::string&>();
      to.SetString(s.data(), static_cast<SizeType>(s.size()), alloc);
      return true;
    }
    case Type::boolean:
      to.SetBool(from.get<bool>());
      return true;
    case Type::number_unsigned:
      to.SetUint64(from.get<std::uint64_t>());
      return true;
    case Type::number_integer:
      to.SetInt64(from.get<std::int64_t>());
      return true;
    case Type::number_float:
      to.SetDouble(from.get<double>());
      return true;
    default:
      to.SetNull();
      return true;
  }
}

}  // namespace

namespace detail {

double readDouble(std::string_view number) {
  // The digits as a whole number m and the power of ten e it is scaled by.
  // Where m has at most 19 digits and is at most 2^53, and |e| is at most
  // 22, both are exact doubles and one multiplication or division rounds
  // m * 10^e correctly: the very double strtod gives.
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  auto isDigit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  const char* p = number.data();
  const char* const end = p + number.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t m = 0;  // wraps past 19 digits, when it is not used
  const char* const first = p;
  for (; p != end && isDigit(*p); ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
  std::ptrdiff_t digits = p - first, e = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    for (; p != end && isDigit(*p); ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
    digits += p - fraction;
    e -= p - fraction;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    std::ptrdiff_t x = 0;
    for (; p != end && isDigit(*p); ++p) x = std::min<std::ptrdiff_t>(x * 10 + (*p - '0'), 100000);
    e += down ? -x : x;
  }
  if (digits <= 19 && m <= (std::uint64_t{1} << 53) && e >= -22 && e <= 22) {
    const double d = static_cast<double>(m);
    const double v = e < 0 ? d / kPowersOfTen[-e] : d * kPowersOfTen[e];
    return negative ? -v : v;
  }
  // As the general reader does: strtod reads the locale's decimal point.
  std::string text(number);
  const std::lconv* loc = std::localeconv();
  const char point = loc->decimal_point == nullptr ? '.' : *loc->decimal_point;
  for (char& c : text)
    if (c == '.') c = point;
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace detail

LevelJson readLevelJson(std::string_view text) {
  LevelJson out;
  // Skipped as the general reader skips it.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::string_view body = text.substr(0, 3) == kByteOrderMark ? text.substr(3) : text;
  if (wellFormedUtf8(body)) {
    // Read in place: strings are unescaped where they stand and the document
    // points at them. The copy ends in NUL, where the parser stops.
    out.text.reset(new char[body.size() + 1]);
    std::memcpy(out.text.get(), body.data(), body.size());
    out.text[body.size()] = '\0';
    rapidjson::InsituStringStream in(out.text.get());
    Builder builder(out.value, body.find('\\') != std::string_view::npos);
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    bool parsed = false;
    auto parse = [&](rapidjson::Document&) {
      parsed = !reader.Parse<kFlags>(in, builder).IsError();
      return parsed;
    };
    out.value.Populate(parse);
    if (parsed) return out;
    if (builder.tooDeep()) {
      out.problem = kTooDeep;
      return out;
    }
  }
  // Refused: the general reader names the fault (or, for the few texts only
  // it takes, such as 0e400, a whole number too long for the fast parser, or
  // bad UTF-8 after a NUL, makes the value).
  try {
    const nlohmann::json value = nlohmann::json::parse(text.begin(), text.end());
    out.value.SetNull();
    if (!copyInto(value, out.value, out.value.GetAllocator(), 0)) out.problem = kTooDeep;
  } catch (const nlohmann::json::exception& e) {
    out.problem = std::string("not valid JSON (") + e.what() + ")";
  }
  return out;
}

const Value* member(const Value& object, std::string_view key) {
  for (auto m = object.MemberEnd(); m != object.MemberBegin();) {
    --m;
    if (textOf(m->name) == key) return &m->value;
  }
  return nullptr;
}

}  // namespace stuntline::world
