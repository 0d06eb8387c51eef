#pragma once
// The line that names the files a run met and did not read, so that a folder of formats the run
// passes over never ends in silence.

#include <string>

#include "config.h"
#include "run/file_scanner.h"

namespace vellumor::cli {

// "Not read: 76 .doc, 49 .ppt (add --all-formats to read them); 12 other files", or "" when the
// run read every file it met. The formats --all-formats would read come first, most files first.
std::string not_read_line(const FileTypeCounts& other_files, config::FormatChoice formats);

}  // namespace vellumor::cli
