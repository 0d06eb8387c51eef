#include "core/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vellumor {

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  if constexpr (LINE_END == "\n") {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  } else {
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (char c : text) {
      if (c == '\n') converted += LINE_END; else converted += c;
    }
    out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string() + ": write failed");
}

void write_binary_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.filename().string() + ": " + std::strerror(errno));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.filename().string() + ": write failed");
}

}  // namespace vellumor
