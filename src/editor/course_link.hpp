#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/layouts.hpp"

namespace stuntline::editor {

/// A course link that can't be opened: the message says what is wrong with it.
class LinkError : public runtime::DataError {
 public:
  using runtime::DataError::DataError;
};

/// The link format this build writes and the newest it reads.
inline constexpr int kCourseLinkVersion = 1;
/// Longest link text read: a course link is a few thousand characters.
inline constexpr std::size_t kMaxLinkChars = 64 * 1024;
/// Most bytes a link may inflate to; a link that would inflate further is
/// refused as soon as it passes this, so a small hostile link costs no more.
inline constexpr std::size_t kMaxCourseBytes = 256 * 1024;

/// A level file's text as the shortest JSON text of the same value: the same
/// keys in the same order and the same numbers. Throws LinkError when `text`
/// is not JSON.
std::string compactCourse(std::string_view levelJson);

/// The link text of a course: one version byte and the raw deflate stream of
/// its compact text, in base64url without padding (safe in an address
/// fragment). Throws LinkError when `levelJson` is not JSON.
std::string encodeCourseLink(std::string_view levelJson);

/// The course text a link holds (not yet checked as a course: give it to the
/// level loader). Takes the bare text or an address ending in `#course=TEXT`.
/// Throws LinkError saying why: empty, too long, not base64url, cut short,
/// damaged, from a newer version of the game, or inflating beyond kMaxCourseBytes.
std::string decodeCourseLink(std::string_view link);

/// A short fixed name of a course's content (16 hex digits of a 64-bit
/// FNV-1a hash of its compact text), the same for every spelling of the
/// same course: the key of its best runs.
std::string courseHash(std::string_view levelJson);

}  // namespace stuntline::editor
