#pragma once
// Keeps one run's documents from writing over each other. Output names come from sanitized
// names, so Report.pdf and report.docx (or sheets "Data" and "data") would otherwise share
// report.txt (data.csv). The first claimant of a name in a folder keeps it; a later one in the
// same run gets name_1, name_2, ... Names are claimed per run only: a file left by an earlier
// run is still replaced, and a second run over the same input gives the same names again.

#include <filesystem>
#include <set>
#include <string>

namespace vellumor {

class OutputNames {
 public:
  // The name under which this caller may write in folder; claims it for the rest of the run.
  std::string claim(const std::filesystem::path& folder, const std::string& name);

 private:
  std::set<std::string> claimed_;
};

}  // namespace vellumor
