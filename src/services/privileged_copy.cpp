/*
 * Builds the command in layers: paths are quoted for the shell first, then the finished command is
 * escaped for AppleScript, which undoes its own layer before the shell sees the text.
 */
#include "services/privileged_copy.h"

namespace vellumor::services {

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string applescript_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string replace_bundle_command(const std::filesystem::path& bundle, const std::filesystem::path& destination,
                                   const std::filesystem::path& applications_folder) {
  // The copy runs only if the removal succeeded.
  return "rm -rf " + shell_quote(destination.string()) + " && cp -R " + shell_quote(bundle.string()) + " " +
         shell_quote(applications_folder.string() + "/");
}

std::string privileged_script(std::string_view shell_command) {
  return "do shell script " + applescript_string(shell_command) + " with administrator privileges";
}

}  // namespace vellumor::services
