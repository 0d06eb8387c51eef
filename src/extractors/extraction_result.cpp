/*
 * Keeps metadata in a vector searched from the front, which preserves insertion order at the price
 * of a linear lookup, and formats a result as a one-line summary.
 */
#include "extractors/extraction_result.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace vellumor {

void Metadata::set(const std::string& key, MetadataValue value) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  if (found != entries_.end()) {
    found->second = std::move(value);
  } else {
    entries_.emplace_back(key, std::move(value));
  }
}

// The pointer leads into entries_: a later set() that adds a key may reallocate the vector and
// leave it dangling.
const MetadataValue* Metadata::find(const std::string& key) const {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  return found == entries_.end() ? nullptr : &found->second;
}

std::string ExtractionResult::to_string() const {
  return "ExtractionResult(" + std::string(text::final_component(source_file.native())) + ", " +
         (success ? "SUCCESS" : "FAILED") + ", " + std::to_string(extracted_files.size()) + " files)";
}

}  // namespace vellumor
