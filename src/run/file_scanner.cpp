/*
 * Lists a folder tree and sorts its files by whether the chosen formats read them. A scan checks
 * the root, clears the earlier lists, walks the tree and returns a snapshot built from the public
 * fields, which stay filled afterwards. An output folder to be passed over has to be set before
 * the scan, since the walk compares each real folder with its identity. The path methods then turn
 * listed documents into paths below the root and into matching output folders.
 */
#include "run/file_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "config.h"
#include "core/log.h"
#include "platform/size_summer.h"

namespace vellumor {
namespace {

// Closing the stream also closes the descriptor dirfd gives for it, so that descriptor must not
// outlive the handle.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A link to a folder is a kind of its own so that the walk can leave it out: following it could
// loop or list documents twice.
enum class EntryKind { file, folder, linked_folder };

// Names are resolved relative to the open folder: much cheaper than a full path per entry.
EntryKind kind_of(int folder_fd, const char* name, unsigned char d_type) {
  struct stat info {};
  switch (d_type) {
    case DT_DIR:
      return EntryKind::folder;
    case DT_LNK:
      // Following the link tells what it points to; a dangling link fails here and counts as a
      // file.
      return (fstatat(folder_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode)) ? EntryKind::linked_folder
                                                                                 : EntryKind::file;
    // Some file systems do not report a type in the directory entry, so it is looked up: first the
    // entry itself, then, for a link, its target.
    case DT_UNKNOWN:
      if (fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::file;
      if (S_ISDIR(info.st_mode)) return EntryKind::folder;
      if (S_ISLNK(info.st_mode) && fstatat(folder_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode)) {
        return EntryKind::linked_folder;
      }
      return EntryKind::file;
    default:
      return EntryKind::file;
  }
}

bool is_skipped_folder(std::string_view name) {
  return name.starts_with('.') || name == "__pycache__" || name == "node_modules";
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const ScanResults& results) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const auto& file : results.supported_files) files.push_back(file);
  nlohmann::ordered_json types = nlohmann::ordered_json::object();
  for (const auto& [extension, count] : results.file_types) types[extension] = count;
  json = nlohmann::ordered_json{{"supported_count", results.supported_count},
                                {"unsupported_count", results.unsupported_count},
                                {"total_size", results.total_size},
                                {"supported_files", std::move(files)},
                                {"file_types", std::move(types)}};
}

FileScanner::FileScanner(std::filesystem::path root, config::FormatChoice formats)
    : root_path(std::move(root)), formats_(formats) {}

ScanResults FileScanner::scan() {
  auto logger = log::get("utils.file_scanner");
  logger->info("Scanning directory: " + root_path.string());

  // stat follows links, so the root itself may be a link to a folder, unlike the folders met below
  // it. Both checks come before the lists are cleared.
  struct stat info {};
  if (stat(root_path.c_str(), &info) != 0) {
    throw std::runtime_error("Directory does not exist: " + root_path.string());
  }
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error("Not a directory: " + root_path.string());

  supported_files.clear();
  unsupported_files.clear();
  total_size = 0;
  walk(root_path.native());

  ScanResults scanned = results();
  logger->info("Scan complete: " + std::to_string(scanned.supported_count) + " supported files found");
  return scanned;
}

// The folder must already exist when this is called: otherwise no identity is stored and the walk
// passes over nothing. A link is followed, so the identity is that of the real folder.
void FileScanner::pass_over(const std::filesystem::path& folder) {
  passed_over_ = folder;
  passed_over_id_.reset();
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) passed_over_id_.emplace(info.st_dev, info.st_ino);
}

bool FileScanner::is_passed_over(int folder_fd, const char* name, const std::string& prefix) const {
  if (!passed_over_id_) return false;
  struct stat info {};
  // Inode numbers are unique only within one device, so both must match. The lookup costs a system
  // call per folder, made only when there is a folder to pass over.
  if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_dev != passed_over_id_->first ||
      info.st_ino != passed_over_id_->second) {
    return false;
  }
  log::get("utils.file_scanner")
      ->info("Passing over " + prefix + name + ": it is the output folder, inside the input folder");
  return true;
}

// Depth-first and top-down with an explicit stack, so a very deep tree cannot exhaust the
// call stack. Each folder is listed once; its files come before its sub-folders.
void FileScanner::walk(const std::string& root) {
  platform::SizeSummer sizes;
  std::vector<std::string> pending{root};
  std::vector<std::string> subfolders;
  std::vector<std::string> documents;  // this folder's supported names, sized on other threads
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    DirHandle dir(opendir(folder.c_str()));
    // A folder that cannot be opened, for lack of permission or because it has just vanished, is
    // left out and the walk goes on.
    if (!dir) continue;
    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';

    subfolders.clear();
    // The vector was moved from if the previous folder had documents; assigning a new one gives a
    // known empty state.
    documents = {};
    const int folder_fd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const EntryKind kind = kind_of(folder_fd, entry->d_name, entry->d_type);
      if (kind == EntryKind::folder) {
        if (!is_skipped_folder(name) && !is_passed_over(folder_fd, entry->d_name, prefix)) {
          subfolders.push_back(prefix + entry->d_name);
        }
        continue;
      }
      // Linked folders and hidden files enter neither list, so they do not show in the unsupported
      // count either.
      if (kind == EntryKind::linked_folder || name.starts_with('.')) continue;
      if (config::is_read_file(name, formats_)) {
        supported_files.push_back(prefix + entry->d_name);
        documents.emplace_back(name);
      } else {
        unsupported_files.push_back(prefix + entry->d_name);
      }
    }
    if (!documents.empty()) sizes.add(folder, std::move(documents));
    // The stack pops from its end, so the sub-folders go on in reverse: a and b are pushed as b,
    // a, and a is walked with everything below it before b.
    std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(pending));
  }
  total_size += sizes.total();
}

namespace {

// A linear search keeps the extensions in first-met order: a.pdf, b.txt and c.PDF give the pdf
// entry first with 2, then txt with 1.
FileTypeCounts count_extensions(const std::vector<std::string>& files) {
  FileTypeCounts counts;
  for (const auto& file : files) {
    const std::string extension = config::lower_extension(file);
    auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == extension; });
    if (found == counts.end()) {
      counts.emplace_back(extension, 1);
    } else {
      ++found->second;
    }
  }
  return counts;
}

}  // namespace

FileTypeCounts FileScanner::_count_file_types() const { return count_extensions(supported_files); }

ScanResults FileScanner::results() const {
  ScanResults scanned;
  scanned.supported_count = static_cast<std::int64_t>(supported_files.size());
  scanned.unsupported_count = static_cast<std::int64_t>(unsupported_files.size());
  scanned.total_size = total_size;
  scanned.supported_files = supported_files;
  scanned.file_types = _count_file_types();
  scanned.other_files = count_extensions(unsupported_files);
  return scanned;
}

// Comparing whole components keeps /input/x from passing as a path below /in. With root /in,
// /in/a/b.pdf gives a/b.pdf, and the root itself gives an empty path.
std::filesystem::path FileScanner::get_relative_path(const std::filesystem::path& filepath) const {
  auto path_it = filepath.begin();
  for (const auto& component : root_path) {
    if (component.empty()) continue;  // the trailing separator of "root/"
    if (path_it == filepath.end() || *path_it != component) return filepath;
    ++path_it;
  }
  std::filesystem::path relative;
  for (; path_it != filepath.end(); ++path_it) relative /= *path_it;
  return relative;
}

std::string FileScanner::relative_text(const std::string& document) const {
  const std::string& root = root_path.native();
  // The offset where the relative part starts. For root /in it is 4, for /in/ also 4, so /in/a.pdf
  // gives a.pdf in both cases. The separator test below rejects /input/x, which shares the text
  // /in but has a p at index 3; such paths go to the comparison by components.
  const std::size_t below = root.ends_with('/') ? root.size() : root.size() + 1;
  if (document.size() > below && document.starts_with(root) && document[below - 1] == '/') return document.substr(below);
  return get_relative_path(document).generic_string();
}

std::filesystem::path FileScanner::create_mirrored_output_path(const std::filesystem::path& filepath,
                                                               const std::filesystem::path& output_base) const {
  // On the text: a run asks this twice for each document, and lexically_relative builds several
  // paths each time.
  const std::string relative = relative_text(filepath.native());
  const std::size_t slash = relative.rfind('/');
  // a/b.pdf goes to the folder a below output_base; b.pdf, with no separator, goes to output_base
  // itself.
  return slash == std::string::npos ? output_base : output_base / std::string_view(relative).substr(0, slash);
}

}  // namespace vellumor
