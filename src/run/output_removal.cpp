/*
 * Deletes files below one output folder and, when the object is destroyed, the folders those
 * deletions emptied. remove turns a path text into one relative to the output folder, has
 * folder_fd open each folder on the way down from the root descriptor, compares the file's stamp
 * and unlinks the file by name in its folder's descriptor. Descriptors stay cached for the
 * object's life, so the destructor reuses them to climb from each emptied folder.
 */
#include "run/output_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace vellumor {
namespace {

constexpr int kMissing = -1;
constexpr int kLinked = -2;  // a link, or anything but a folder, stands on the way

bool same_letters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Letters compared without case: on a volume that folds case, "extraction_report.txt" is the report.
bool is_the_runs_own(std::string_view relative) {
  const std::string_view first = relative.substr(0, relative.find('/'));
  return same_letters(first, ".vellumor") || same_letters(relative, "EXTRACTION_REPORT.txt");
}

std::string_view parent_of(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

std::string_view name_of(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

}  // namespace

// Trailing slashes are cut so that relative finds the separator right after the base: "/out/" is
// kept as "/out", while "/" stays as it is.
OutputRemoval::OutputRemoval(const std::filesystem::path& output_folder)
    : output_text_(output_folder.native()),
      root_(::open(output_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  while (output_text_.size() > 1 && output_text_.ends_with('/')) output_text_.pop_back();
}

OutputRemoval::~OutputRemoval() {
  for (const std::string& emptied : emptied_) {
    // rmdir leaves a folder that holds anything else as it is, and so ends the walk up.
    for (std::string_view folder = emptied; !folder.empty(); folder = parent_of(folder)) {
      const int parent = folder_fd(parent_of(folder));
      if (parent < 0 || ::unlinkat(parent, std::string(name_of(folder)).c_str(), AT_REMOVEDIR) != 0) break;
    }
  }
}

std::string_view OutputRemoval::relative(std::string_view file) const {
  const std::string_view base = output_text_ == "/" ? std::string_view() : std::string_view(output_text_);
  // For the base "/out", "/out/a.txt" gives "a.txt"; "/output/a.txt" fails the slash test and
  // "/out/" is too short.
  if (file.size() <= base.size() + 1 || !file.starts_with(base) || file[base.size()] != '/') return {};
  return file.substr(base.size() + 1);
}

// Recurses to the parent first: "a/b" needs "a", which needs the root. The object owns the
// descriptor, so callers must not close it.
int OutputRemoval::folder_fd(std::string_view folder) {
  if (folder.empty()) return root_.is_open() ? root_.get() : kMissing;
  if (const auto found = folders_.find(folder); found != folders_.end()) return found->second.get();
  const int parent = folder_fd(parent_of(folder));
  int fd = parent;
  if (parent >= 0) {
    fd = ::openat(parent, std::string(name_of(folder)).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A failure with another errno, for a link or a denied folder alike, becomes kLinked, which
    // remove reports as refused and not as absent.
    if (fd < 0) fd = errno == ENOENT ? kMissing : kLinked;
  }
  // A failure is kept as a negative descriptor, which the handle does not close.
  folders_.emplace(std::string(folder), platform::UniqueFd(fd));
  return fd;
}

OutputRemoval::Outcome OutputRemoval::remove(const std::string& file, const FileStamp& written) {
  const std::string_view below = relative(file);
  if (below.empty() || is_the_runs_own(below)) return Outcome::refused;
  const std::string_view folder = parent_of(below);
  const int fd = folder_fd(folder);
  if (fd == kMissing) return Outcome::absent;
  if (fd < 0) return Outcome::refused;
  const std::string name(name_of(below));
  struct stat info {};
  if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Outcome::absent;
  if (regular_file_stamp(info) != written) return Outcome::changed;
  if (::unlinkat(fd, name.c_str(), 0) != 0) return errno == ENOENT ? Outcome::absent : Outcome::failed;
  // A file directly in the output folder records nothing, so the destructor never tries to remove
  // that folder.
  if (!folder.empty()) emptied_.emplace(folder);
  return Outcome::removed;
}

}  // namespace vellumor
