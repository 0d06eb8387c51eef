/*
 * Recognises OLE compound files by their first eight bytes and tells whether one wraps an
 * encrypted package by searching its raw bytes, a chunk at a time, for a UTF-16LE name; a file
 * that cannot be opened counts as not encrypted.
 */
#include "formats/ooxml_ole_probe.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace vellumor::formats {

namespace {

constexpr std::string_view OLE_SIGNATURE("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

std::string utf16le(std::string_view ascii) {
  std::string wide;
  for (char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

}  // namespace

bool is_ole_signature(std::string_view first_bytes) { return first_bytes.starts_with(OLE_SIGNATURE); }

bool ole_file_is_encrypted_package(const std::filesystem::path& path) {
  const std::string needle = utf16le("EncryptedPackage");
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  constexpr std::size_t CHUNK = 1 << 20;
  std::vector<char> buffer(CHUNK + needle.size());
  std::size_t carried = 0;
  while (in) {
    in.read(buffer.data() + carried, static_cast<std::streamsize>(CHUNK));
    // A short last read fails the stream but still delivers bytes, so they are searched before the
    // loop ends.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    const std::string_view window(buffer.data(), carried + got);
    if (window.find(needle) != std::string_view::npos) return true;
    // Keep the tail so a name split across two chunks is still found.
    carried = std::min(needle.size() - 1, window.size());
    // The 16-letter name takes 32 bytes, so at most 31 are carried and the next read lands right
    // behind them.
    std::copy(window.end() - static_cast<std::ptrdiff_t>(carried), window.end(), buffer.begin());
  }
  return false;
}

}  // namespace vellumor::formats
