/*
 * Packs a course's level JSON into text that fits in a link, and unpacks it again. Encoding strips
 * the JSON's whitespace, compresses it, puts a version byte in front and writes the result as
 * base64url. Decoding goes the other way and checks at each stage, with limits on both the link's
 * length and the inflated size, and reports failures as LinkError. It returns the text without
 * parsing it as a course. The hash works on the same stripped JSON but needs no compression.
 */
#include "editor/course_link.hpp"

#ifdef STUNTLINE_HAVE_ZLIB
#include <zlib.h>
#endif

#include <array>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace stuntline::editor {

namespace {

// A character's position is its 6-bit value, so digitOf() must be changed together with this
// string.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kFragment = "#course=";

std::string base64url(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int held = 0;
  for (unsigned char c : bytes) {
    // Old bits simply shift out at the top; only the lowest `held` bits are still waiting to be
    // written.
    bits = (bits << 8) | c;
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += kAlphabet[(bits >> held) & 63];
    }
  }
  // The last 2 or 4 bits are filled up with zeros, and no '=' padding is added: the single byte
  // 0x01 becomes "AQ".
  if (held > 0) out += kAlphabet[(bits << (6 - held)) & 63];
  return out;
}

int digitOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

std::string fromBase64url(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int d = digitOf(text[i]);
    if (d < 0) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      char shown[16];
      // Visible characters are quoted as they are; spaces, control characters and bytes above
      // ASCII are shown in hex so the message stays readable.
      if (c >= 0x21 && c < 0x7f)
        std::snprintf(shown, sizeof shown, "'%c'", c);
      else
        std::snprintf(shown, sizeof shown, "byte 0x%02x", c);
      throw LinkError(std::string("the course link is not base64url: ") + shown + " at character " +
                      std::to_string(i + 1));
    }
    // The reverse of base64url(): a byte is taken whenever 8 bits are held. For "AQ" that is 0x01,
    // and the 4 filler bits left over are dropped.
    bits = (bits << 6) | static_cast<std::uint32_t>(d);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  // One character left over holds no whole byte: the text was cut.
  if (text.size() % 4 == 1) throw LinkError("the course link is cut short");
  return out;
}

#ifdef STUNTLINE_HAVE_ZLIB
std::string deflateRaw(const std::string& text) {
  z_stream s{};
  // Raw deflate (no zlib header or checksum): the version byte frames it.
  if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw LinkError("the course could not be compressed");
  // deflateBound() gives the worst-case size, so one deflate() call with Z_FINISH can complete.
  // Any result but Z_STREAM_END is therefore a failure.
  std::string out(deflateBound(&s, static_cast<uLong>(text.size())), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  // total_out has to be read before deflateEnd() releases the stream.
  out.resize(s.total_out);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw LinkError("the course could not be compressed");
  return out;
}

// `offset` skips the bytes before the compressed data, here the version byte. The stream is
// released before each throw inside and after the loop.
std::string inflateBounded(const std::string& data, std::size_t offset) {
  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) throw LinkError("the course link could not be read");
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
  s.avail_in = static_cast<uInt>(data.size() - offset);
  std::string out;
  std::array<char, 16384> chunk;
  int rc = Z_OK;
  for (;;) {
    // Never more room than one byte past the limit: a bomb stops there.
    const std::size_t room = std::min(chunk.size(), kMaxCourseBytes + 1 - out.size());
    s.next_out = reinterpret_cast<Bytef*>(chunk.data());
    s.avail_out = static_cast<uInt>(room);
    rc = inflate(&s, Z_NO_FLUSH);
    // What inflate() left unused in avail_out is subtracted, so only the bytes written in this
    // round are added.
    out.append(chunk.data(), room - s.avail_out);
    if (out.size() > kMaxCourseBytes) {
      inflateEnd(&s);
      throw LinkError("the course link inflates beyond " + std::to_string(kMaxCourseBytes / 1024) +
                      " KiB, more than any course holds: refused");
    }
    if (rc == Z_STREAM_END) break;
    // No progress and no input left means the stream never reached its end mark. With input still
    // there, the loop goes on.
    if (rc == Z_BUF_ERROR && s.avail_in == 0) {
      inflateEnd(&s);
      throw LinkError("the course link is cut short");
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      inflateEnd(&s);
      throw LinkError("the course link is damaged: its data does not inflate");
    }
  }
  const bool trailing = s.avail_in != 0;
  inflateEnd(&s);
  if (trailing) throw LinkError("the course link is damaged: data follows the course");
  return out;
}

#else
// Without zlib both helpers keep their signatures and throw, so encoding and decoding still build.
// compactCourse() and courseHash() work as usual.
constexpr const char* kNoZlib = "this build of the game was made without zlib: it reads and writes no course links";
std::string deflateRaw(const std::string&) { throw LinkError(kNoZlib); }
std::string inflateBounded(const std::string&, std::size_t) { throw LinkError(kNoZlib); }
#endif

}  // namespace

std::string compactCourse(std::string_view levelJson) {
  try {
    // The ordered type keeps the keys in the order they were written, so only the formatting
    // between them is lost.
    return nlohmann::ordered_json::parse(levelJson).dump();
  } catch (const nlohmann::json::exception& e) {
    throw LinkError(std::string("the course is not JSON (") + e.what() + ")");
  }
}

std::string encodeCourseLink(std::string_view levelJson) {
  std::string payload(1, static_cast<char>(kCourseLinkVersion));
  payload += deflateRaw(compactCourse(levelJson));
  return base64url(payload);
}

std::string decodeCourseLink(std::string_view link) {
  // Takes either a whole address or the bare code: everything up to the last "#course=" is cut
  // off, if it is there.
  if (const std::size_t at = link.rfind(kFragment); at != std::string_view::npos)
    link.remove_prefix(at + kFragment.size());
  if (link.empty()) throw LinkError("the course link is empty");
  // Checked before decoding, so an overlong link costs no further work.
  if (link.size() > kMaxLinkChars)
    throw LinkError("the course link is " + std::to_string(link.size()) +
                    " characters long, more than any course needs (" +
                    std::to_string(kMaxLinkChars) + ")");
  const std::string data = fromBase64url(link);
  if (data.size() < 2) throw LinkError("the course link is cut short");
  // Through unsigned char, a first byte of 128 or more reads as a high version, not as a negative
  // number.
  const int version = static_cast<unsigned char>(data[0]);
  if (version == 0) throw LinkError("this is not a course link");
  if (version > kCourseLinkVersion)
    throw LinkError("the course link was made by a newer version of the game (link format " +
                    std::to_string(version) + "; this one reads " +
                    std::to_string(kCourseLinkVersion) + ")");
  return inflateBounded(data, 1);
}

std::string courseHash(std::string_view levelJson) {
  // 64-bit FNV-1a over the compact JSON: indentation doesn't change the hash, but the order of
  // keys does.
  std::uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : compactCourse(levelJson)) {
    h ^= c;
    h *= 0x100000001b3u;
  }
  char hex[17];
  // Padded with zeros to 16 digits, so the hash has a fixed length; the 17th char holds the
  // terminator.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

}  // namespace stuntline::editor
