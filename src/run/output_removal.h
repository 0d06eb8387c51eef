#pragma once
// The one way a run deletes files: those an earlier run wrote for a document that is gone from the
// input. A file goes only when it is still the one the run wrote (the same stamp: size, time,
// device and inode), so an output the user edited or replaced, a file of the user's that a
// damaged or forged manifest names, or a newer run's file of the same name stays. The walk down
// to each file's folder opens one folder at a time without following links, so a folder swapped
// for a link between a check and the unlink is never followed. Nothing below .vellumor (the run's
// own records) and not the report is ever removed this way.

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"
#include "run/file_fingerprint.h"

namespace vellumor {

// A re-run that removed nothing because the input seemed to have vanished: of the documents the
// earlier run listed, how many the input folder still holds.
struct RemovalRefusal {
  std::size_t found = 0;
  std::size_t listed = 0;
};

class OutputRemoval {
 public:
  // Opens the output folder itself, following a link there: it is the folder the user chose.
  explicit OutputRemoval(const std::filesystem::path& output_folder);
  // Removes the folders the removed files leave empty, deepest first, up to the output folder.
  ~OutputRemoval();
  OutputRemoval(const OutputRemoval&) = delete;
  OutputRemoval& operator=(const OutputRemoval&) = delete;

  enum class Outcome { removed, absent, changed, refused, failed };
  // file: a path text below the output folder, as a manifest gives it; written: its stamp when
  // the run wrote it. changed: it is there but no longer what was written (kept); refused: it lies
  // below a link, below .vellumor, is the report, or is not below the output folder (kept);
  // failed: the system refused to remove it.
  Outcome remove(const std::string& file, const FileStamp& written);

  // The path below the output folder of a file text; empty when it is not below it.
  std::string_view relative(std::string_view file) const;

 private:
  // The folder's descriptor, opened from the output folder down without following a link; -1
  // when a folder on the way is a link, is missing or cannot be opened.
  int folder_fd(std::string_view folder);

  std::string output_text_;
  platform::UniqueFd root_;
  std::map<std::string, platform::UniqueFd, std::less<>> folders_;
  // Folders below the output folder that lost a file, by their text below it.
  std::set<std::string, std::greater<>> emptied_;
};

}  // namespace vellumor
