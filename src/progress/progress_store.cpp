/*
 * Reads, writes and removes the unlock marks by walking the kMarks table, whose order the array
 * from readMarks() shares. highestOpen() relies on that shared order to match each value to its
 * level.
 */
#include "progress/progress_store.hpp"

#include <algorithm>
#include <cassert>
#include <string>

namespace stuntline::progress {

const ProgressStore::Mark& ProgressStore::markOf(int level) {
  assert(level >= 2 && level <= 10);
  // The table starts at level 2, so level 10 is at index 8.
  return kMarks[static_cast<std::size_t>(level - 2)];
}

runtime::Record& ProgressStore::open(int level) {
  return store_.open(std::string(markOf(level).record));
}

bool ProgressStore::writeMark(int level) {
  runtime::Record& record = open(level);
  record.set(std::string(markOf(level).key), level);
  return record.flush();
}

std::array<double, 9> ProgressStore::readMarks() {
  std::array<double, 9> values{};
  for (std::size_t i = 0; i < kMarks.size(); ++i) {
    auto value = store_.open(std::string(kMarks[i].record)).get(std::string(kMarks[i].key));
    values[i] = value && value->is_number() ? value->get<double>()
                                             : std::numeric_limits<double>::quiet_NaN();
  }
  return values;
}

bool ProgressStore::removeAll() {
  bool all = true;
  // remove() stands before `&& all` so that one failure doesn't skip the records after it.
  for (const Mark& mark : kMarks) all = store_.remove(std::string(mark.record)) && all;
  return all;
}

int ProgressStore::highestOpen(const std::array<double, 9>& values) {
  int highest = 1;
  // Gaps don't matter: marks for 2 and 5 alone give 5. NaN equals nothing, so a missing mark opens
  // no level.
  for (std::size_t i = 0; i < kMarks.size(); ++i)
    if (values[i] == static_cast<double>(kMarks[i].level)) highest = std::max(highest, kMarks[i].level);
  return highest;
}

}  // namespace stuntline::progress
