#pragma once
// Keeps one run's documents from writing over each other. Output names come from sanitized
// names, so Report.pdf and report.docx (or sheets "Data" and "data") would otherwise share
// report.txt (data.csv). The first claimant of a name in a folder keeps it; a later one in the
// same run gets name_1, name_2, ... Names are claimed per run only: a file left by an earlier
// run is still replaced, and a second run over the same input gives the same names again.
//
// A name stands for the files and folders its owner makes from it (report.txt, report_images),
// and those must meet nothing else in the folder either: not another claim's (a workbook
// report_images beside report.pdf), nor a folder that mirrors the input (an input folder
// report.txt/), which keeps its name, since everything below it mirrors the input too. Each of
// them stays within a file system's limit on a name: the name is cut short where it must be. On
// a file system that ignores case, names that it would take for one are one.

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace vellumor {

class OutputNames {
 public:
  // fold_case: the output's file system ignores case (see platform::folds_case).
  explicit OutputNames(bool fold_case = false) : fold_case_(fold_case) {}

  // The name under which this caller may write in folder, claimed for the rest of the run.
  // suffixes are what the caller appends to it for each file and folder it makes there ("" for
  // the name itself, ".txt", "_images"): none of those meets an earlier claim's or a reserved
  // folder, and none passes kNameByteLimit bytes.
  std::string claim(const std::filesystem::path& folder, const std::string& name,
                    const std::vector<std::string>& suffixes);
  // A name that is itself the one file or folder.
  std::string claim(const std::filesystem::path& folder, const std::string& name) {
    return claim(folder, name, {std::string()});
  }

  // A folder named name in folder that mirrors one of the input: every claim yields to it, made
  // before it or after.
  void reserve_folder(const std::filesystem::path& folder, const std::string& name);

 private:
  std::string folder_key(const std::filesystem::path& folder) const;
  std::string entry_key(const std::string& folder, const std::string& entry) const;
  bool is_free(const std::string& folder, const std::string& name, const std::vector<std::string>& suffixes) const;

  bool fold_case_;
  // The names handed out: what keeps numbering as it always was (report.xlsx after report.pdf
  // gets report_1, although a workbook's folder report/ meets none of report.pdf's files).
  std::unordered_set<std::string> names_;
  // The files and folders those names stand for, and the reserved folders.
  std::unordered_set<std::string> entries_;
};

}  // namespace vellumor
