#pragma once
// Stand-in programs (hdiutil, codesign, plutil, osascript, open) in a folder of their own: shell
// scripts that record their argument vectors and then do what the test wrote for them.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vellumor::testing {

class StandInTools {
 public:
  explicit StandInTools(const std::filesystem::path& folder) : folder_(folder), calls_(folder / "calls.log") {
    std::filesystem::create_directories(folder_);
  }

  // bin/<name>: records "$0" "$@" (NUL-separated, after their count), then runs body.
  void write(const std::string& name, const std::string& body) const {
    const auto path = folder_ / name;
    std::string script = "#!/bin/sh\nprintf '%s\\0' \"$(($# + 1))\" \"${0##*/}\" \"$@\" >> '" + calls_.string() + "'\n";
    script += body + "\n";
    std::ofstream(path, std::ios::binary) << script;
    ::chmod(path.c_str(), 0755);
  }

  void remove(const std::string& name) const { std::filesystem::remove(folder_ / name); }

  std::string search_path() const { return folder_.string(); }

  // Each call as its argument vector, the program's name first.
  std::vector<std::vector<std::string>> calls() const {
    const std::string log = read_file(calls_);
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\0', start)) != std::string::npos; start = end + 1) {
      tokens.push_back(log.substr(start, end - start));
    }
    std::vector<std::vector<std::string>> calls;
    for (std::size_t i = 0; i < tokens.size();) {
      const std::size_t count = std::stoul(tokens[i++]);
      if (i + count > tokens.size()) break;  // a record still being written
      calls.emplace_back(tokens.begin() + static_cast<long>(i), tokens.begin() + static_cast<long>(i + count));
      i += count;
    }
    return calls;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path calls_;
};

// The body of a stand-in codesign. A bundle's signer is the team named in its Contents/signer
// file, and a bundle without one is unsigned. `-d -r- BUNDLE` prints the designated requirement
// that names the signer's team; `--verify ... [-R=REQUIREMENT] BUNDLE` fails for an unsigned
// bundle and for one whose team the requirement does not name, and, like the real one, holds
// any intact signature good when no requirement is given.
inline const char* const kCodesignStandIn = R"sh(for bundle; do :; done
signer="$(cat "$bundle/Contents/signer" 2>/dev/null)" || { printf '%s: code object is not signed at all\n' "$bundle" >&2; exit 1; }
case "$1" in
  -d)
    printf 'Executable=%s/Contents/MacOS/app\n' "$bundle" >&2
    printf 'designated => anchor apple generic and certificate leaf[subject.OU] = "%s"\n' "$signer" ;;
  --verify)
    requirement=""
    for argument; do case "$argument" in -R=*) requirement="${argument#-R=}" ;; esac; done
    case "$requirement" in
      "" | *"= \"$signer\""*) ;;
      *) printf '%s: valid on disk\n%s: does not satisfy its designated Requirement\n' "$bundle" "$bundle" >&2; exit 3 ;;
    esac ;;
esac
exit 0)sh";

// The body of a stand-in plutil that answers `-extract CFBundleShortVersionString raw -o - PLIST`
// from an XML property list that holds the key and its string on one line, as info_plist writes.
inline const char* const kPlutilStandIn = R"sh(for plist; do :; done
version="$(sed -n 's:.*<key>CFBundleShortVersionString</key><string>\([^<]*\)</string>.*:\1:p' "$plist" 2>/dev/null)"
[ -n "$version" ] || { printf 'Could not extract value, error: No value at that key path or invalid key path: CFBundleShortVersionString\n' >&2; exit 1; }
printf '%s\n' "$version")sh";

// A bundle's Info.plist with the version, as the stand-in plutil reads it.
inline std::string info_plist(const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>CFBundleShortVersionString</key><string>" +
         version + "</string></dict>\n</plist>\n";
}

// The requirement the stand-in codesign prints for a bundle signed by the team.
inline std::string team_designated_requirement(const std::string& team) {
  return "anchor apple generic and certificate leaf[subject.OU] = \"" + team + "\"";
}

// A literal for a shell script: single-quoted.
inline std::string sh_literal(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace vellumor::testing
