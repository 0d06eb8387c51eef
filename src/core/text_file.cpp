#include "core/text_file.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "core/staged_file.h"

namespace vellumor {

// Both go through a staged file: a reader, or a process killed part-way, never leaves half a
// file under the final name.
namespace {

void append_text(StagedFile& file, std::string_view text) {
  if constexpr (LINE_END == "\n") {
    // A piece at a time: a text of megabytes handed over whole would first be copied whole
    // into the file's buffer, all of it fresh memory.
    constexpr std::size_t kPiece = 1 << 20;
    for (std::size_t start = 0; start < text.size(); start += kPiece) file.append(text.substr(start, kPiece));
  } else {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
      file.append(text.substr(start, end - start));
      file.append(LINE_END);
    }
    file.append(text.substr(start));
  }
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

}  // namespace

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  StagedFile file(folder_of(path));
  append_text(file, text);
  file.commit(path);
}

void append_text_file(const std::filesystem::path& path, std::string_view text) {
  StagedFile file(folder_of(path));
  if (std::filesystem::exists(std::filesystem::symlink_status(path))) {
    std::ifstream earlier(path, std::ios::binary);
    if (!earlier) throw std::runtime_error("cannot read " + path.filename().string() + " to add to it");
    std::string piece(1 << 20, '\0');
    while (earlier.read(piece.data(), static_cast<std::streamsize>(piece.size())) || earlier.gcount() > 0) {
      file.append(std::string_view(piece.data(), static_cast<std::size_t>(earlier.gcount())));
    }
  }
  append_text(file, text);
  file.commit(path);
}

void write_binary_file(const std::filesystem::path& path, std::string_view bytes) {
  StagedFile file(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
  file.append(bytes);
  file.commit(path);
}

}  // namespace vellumor
