#pragma once
// A document's result as a JSON record, for the files a run keeps beside its outputs (the
// manifest of a re-run, a shard's part of the report). Paths and messages are bytes that need not
// be UTF-8, which JSON strings must be: such a text is kept as {"bytes": "percent-encoded"}.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "extractors/extraction_result.h"

namespace vellumor {

// A record that cannot be read back: the file is damaged or not ours.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

nlohmann::ordered_json text_record(std::string_view bytes);
// A 64-bit hash as 16 hex digits: JSON readers elsewhere lose the low bits of numbers past 2^53.
std::string hash_record(std::uint64_t hash);
// Throws RecordError for anything but 16 lower-case hex digits.
std::uint64_t hash_from_record(const nlohmann::ordered_json& record);

// A whole number (a number with a fraction or out of range would be undefined to convert); throws
// RecordError for anything else.
std::int64_t integer_from_record(const nlohmann::ordered_json& record);
// A whole number from 0 to 2^53, which sums of counts never overflow; throws RecordError.
std::int64_t count_from_record(const nlohmann::ordered_json& record);
// A whole number from 0 to 2^64 - 1 (a device or inode number); throws RecordError.
std::uint64_t unsigned_from_record(const nlohmann::ordered_json& record);
// Throws RecordError.
std::string text_from_record(const nlohmann::ordered_json& record);

// A path below base as a record of its generic form; base itself is not part of it.
nlohmann::ordered_json relative_path_record(const std::filesystem::path& path, const std::filesystem::path& base);
// base joined with the recorded path. Throws RecordError for a path that would leave base (an
// absolute path, a ".." component), is empty, or is spelled otherwise than a run writes it (a "."
// or empty component).
std::filesystem::path path_from_record(const nlohmann::ordered_json& record, const std::filesystem::path& base);
// The same, as a path text.
std::string path_text_from_record(const nlohmann::ordered_json& record, const std::filesystem::path& base);

// A record a run keeps in its output folder (below .vellumor), written whole under a temporary
// name and renamed, never through a link planted in the output folder. Throws std::runtime_error.
void write_record_file(const std::filesystem::path& output_folder, const std::filesystem::path& file,
                       const nlohmann::ordered_json& record);
// Records are read from a folder someone else may have prepared: a record file larger than this,
// or nesting deeper, is refused.
inline constexpr std::uint64_t kMaxRecordFileBytes = std::uint64_t{1} << 30;
inline constexpr int kMaxRecordDepth = 64;

// The record in the file; a discarded value when the file holds no JSON. callback, when given,
// sees each value as it is parsed and may drop it (nlohmann's parser callback); what it throws
// passes through. Throws RecordError when the file cannot be read, is a link, a FIFO or anything
// but a regular file, or is larger or nests deeper than the limits above.
nlohmann::ordered_json read_record_file(const std::filesystem::path& file,
                                        nlohmann::ordered_json::parser_callback_t callback = nullptr);

// The result of a document; its files are recorded below output_folder.
nlohmann::ordered_json result_record(const ExtractionResult& result, const std::filesystem::path& output_folder);
// Throws RecordError.
ExtractionResult result_from_record(const nlohmann::ordered_json& record, const std::filesystem::path& source,
                                    const std::filesystem::path& output_folder);

}  // namespace vellumor
