#include "extractors/output_names.h"

namespace vellumor {

std::string OutputNames::claim(const std::filesystem::path& folder, const std::string& name) {
  auto normal = folder.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  const std::string prefix = normal.generic_string() + '\n';
  if (claimed_.insert(prefix + name).second) return name;
  for (unsigned n = 1;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (claimed_.insert(prefix + candidate).second) return candidate;
  }
}

}  // namespace vellumor
