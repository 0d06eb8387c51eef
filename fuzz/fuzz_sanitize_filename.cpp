// Output names from any bytes: the first byte picks the length limit (in code points, and in
// bytes for the cut to a name's byte limit), the rest is the name.
// Besides memory errors, a name that could leave its folder or breaks the naming rules is a
// finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "core/filename.h"

namespace {

// Valid UTF-8 with no character the naming rules drop, counted in code points; -1 otherwise.
std::int32_t code_points_of_safe_name(std::string_view name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < length; ++count) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || c == '/' || c == '\\' || c == '.' || c == '\0' || c == ' ') return -1;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t max_length = 1 + data[0] % 255;
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string result = vellumor::sanitize_filename(name, max_length);
  const std::int32_t count = code_points_of_safe_name(result);
  if (result.empty() || count < 0 || static_cast<std::size_t>(count) > max_length || result.front() == '_') {
    std::abort();
  }
  // A trailing '_' only where the length limit cut the name.
  if (result.back() == '_' && static_cast<std::size_t>(count) != max_length) std::abort();
  // Cut to a byte limit: a start of the name, within the limit, and whole characters of it.
  const std::string fitted = vellumor::fit_name_bytes(result, max_length);
  if (fitted.size() > max_length || !result.starts_with(fitted) || code_points_of_safe_name(fitted) < 0) std::abort();
  return 0;
}
