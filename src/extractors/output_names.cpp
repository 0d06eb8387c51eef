/*
 * Hands out output names that stay distinct per folder for the life of one OutputNames object. A
 * claim turns the folder into a key, tries the name and then numbered variants until neither the
 * name nor its suffixed entries are taken, and records both kinds.
 */
#include "extractors/output_names.h"

#include <algorithm>

#include "core/filename.h"

namespace vellumor {
namespace {

std::size_t longest(const std::vector<std::string>& suffixes) {
  std::size_t bytes = 0;
  for (const auto& suffix : suffixes) bytes = std::max(bytes, suffix.size());
  return bytes;
}

// The name with room left for number (none when empty) and the longest suffix.
std::string candidate(const std::string& name, const std::string& number, std::size_t suffix_bytes) {
  const std::size_t taken = suffix_bytes + number.size();
  // The sizes are unsigned: without the comparison, a suffix longer than the limit would wrap
  // round to an enormous room.
  const std::size_t room = taken < kNameByteLimit ? kNameByteLimit - taken : 0;
  return fit_name_bytes(name, room) + number;
}

}  // namespace

std::string OutputNames::folder_key(const std::filesystem::path& folder) const {
  auto normal = folder.lexically_normal();
  // "out/" normalizes to a path with an empty last part; its parent is "out", so both spellings
  // share one key. A bare root has no relative path and stays.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return fold_case_ ? caseless_name(normal.generic_string()) : normal.generic_string();
}

std::string OutputNames::entry_key(const std::string& folder, const std::string& entry) const {
  return folder + '\n' + (fold_case_ ? caseless_name(entry) : entry);
}

bool OutputNames::is_free(const std::string& folder, const std::string& name,
                          const std::vector<std::string>& suffixes) const {
  if (names_.contains(entry_key(folder, name))) return false;
  return std::none_of(suffixes.begin(), suffixes.end(),
                      [&](const std::string& suffix) { return entries_.contains(entry_key(folder, name + suffix)); });
}

std::string OutputNames::claim(const std::filesystem::path& folder, const std::string& name,
                               const std::vector<std::string>& suffixes) {
  const std::string key = folder_key(folder);
  const std::size_t suffix_bytes = longest(suffixes);
  std::string chosen = candidate(name, {}, suffix_bytes);
  for (unsigned n = 1; !is_free(key, chosen, suffixes); ++n) {
    // Each try starts again from the original name, giving name_1, name_2 and not name_1_2, and
    // the number is charged against the room so that cutting never removes it.
    chosen = candidate(name, "_" + std::to_string(n), suffix_bytes);
  }
  names_.insert(entry_key(key, chosen));
  for (const auto& suffix : suffixes) entries_.insert(entry_key(key, chosen + suffix));
  return chosen;
}

void OutputNames::reserve_folder(const std::filesystem::path& folder, const std::string& name) {
  entries_.insert(entry_key(folder_key(folder), name));
}

}  // namespace vellumor
