#pragma once
// The one error type of the Office Open XML readers. Messages are written for the user: the
// extractors put them after "Failed to extract {file name}: " unchanged.

#include <stdexcept>
#include <string>

namespace vellumor::formats {

class PackageError : public std::runtime_error {
 public:
  enum class Kind {
    not_a_package,      // empty file, not a zip, a legacy binary document, no main part
    damaged,            // truncated or inconsistent zip, CRC or inflate failure
    password_protected, // encrypted OLE container or encrypted zip entries
    too_large,          // a part inflates past the ceiling
    unsafe_xml,         // DOCTYPE or entity declarations
    malformed_xml,
    missing_part,
    bad_target,         // relationship target outside the package, or external
    io,                 // the file cannot be read at all
  };

  PackageError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace vellumor::formats
