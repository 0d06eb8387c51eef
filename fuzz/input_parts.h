#pragma once
// Targets that feed several XML parts take them from one input, separated by NUL bytes: XML never
// holds a NUL, so the separator costs the mutator nothing it could use inside a part.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vellumor::fuzz {

// Exactly count parts; missing ones are empty, and the last one keeps any further NULs.
inline std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) break;
    parts.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  parts.push_back(rest);
  parts.resize(count);
  return parts;
}

}  // namespace vellumor::fuzz
