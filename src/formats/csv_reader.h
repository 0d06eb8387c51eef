#pragma once
// Reads back the CSV files this program writes (see csv_writer.h): fields quoted when they must
// be, inner quotes doubled, "\n" or "\r\n" between records.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vellumor {

// The first max_records records of the file. Throws std::runtime_error when it cannot be read.
std::vector<std::vector<std::string>> read_csv_records(const std::filesystem::path& path, std::size_t max_records);

}  // namespace vellumor
