#include "run/result_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/output_folder.h"
#include "core/percent_encoding.h"
#include "core/staged_file.h"
#include "core/unicode_text.h"
#include "platform/unique_fd.h"

namespace vellumor {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> texts_from(const Json& records) {
  if (!records.is_array()) throw RecordError("a list of texts was expected");
  std::vector<std::string> texts;
  texts.reserve(records.size());
  for (const auto& record : records) texts.push_back(text_from_record(record));
  return texts;
}

Json texts_record(const std::vector<std::string>& texts) {
  Json records = Json::array();
  for (const auto& text : texts) records.push_back(text_record(text));
  return records;
}

}  // namespace

Json text_record(std::string_view bytes) {
  if (text::is_utf8(bytes)) return std::string(bytes);
  return Json{{"bytes", percent_encode(bytes)}};
}

std::string hash_record(std::uint64_t hash) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
  return buffer;
}

std::uint64_t hash_from_record(const Json& record) {
  const std::string text = record.is_string() ? record.get<std::string>() : std::string();
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
    throw RecordError("a damaged hash: " + text);
  }
  return std::stoull(text, nullptr, 16);
}

std::int64_t integer_from_record(const Json& record) {
  if (record.is_number_unsigned() && record.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    throw RecordError("a number out of range");
  }
  if (!record.is_number_integer()) throw RecordError("a whole number was expected");
  return record.get<std::int64_t>();
}

std::int64_t count_from_record(const Json& record) {
  const std::int64_t count = integer_from_record(record);
  if (count < 0 || count > (std::int64_t{1} << 53)) throw RecordError("a count out of range");
  return count;
}

std::string text_from_record(const Json& record) {
  if (record.is_string()) return record.get<std::string>();
  if (record.is_object() && record.size() == 1 && record.contains("bytes") && record["bytes"].is_string()) {
    return percent_decode(record["bytes"].get<std::string>());
  }
  throw RecordError("a text was expected");
}

Json relative_path_record(const std::filesystem::path& path, const std::filesystem::path& base) {
  return text_record(path.lexically_relative(base).generic_string());
}

std::string path_text_from_record(const Json& record, const std::filesystem::path& base) {
  const std::string relative = text_from_record(record);
  // Checked on the text: a manifest holds a path for every file a run wrote, and each path object
  // costs allocations.
  bool below = !relative.empty() && relative.front() != '/';
  for (std::size_t begin = 0; below && begin <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', begin), relative.size());
    below = relative.compare(begin, end - begin, "..") != 0;
    begin = end + 1;
  }
  if (!below) throw RecordError("not a path below its folder: " + relative);
  const std::string& folder = base.native();
  return folder.ends_with('/') ? folder + relative : folder + '/' + relative;
}

std::filesystem::path path_from_record(const Json& record, const std::filesystem::path& base) {
  return path_text_from_record(record, base);
}

void write_record_file(const std::filesystem::path& output_folder, const std::filesystem::path& file,
                       const Json& record) {
  std::filesystem::create_directories(file.parent_path());
  if (const auto link = first_link_below(output_folder, file.parent_path())) {
    throw std::runtime_error(link->string() + " is a symbolic link; nothing is written through it");
  }
  StagedFile staged(file.parent_path());
  staged.append(record.dump());
  staged.commit(file);
}

Json read_record_file(const std::filesystem::path& file, Json::parser_callback_t callback) {
  // Read whole with one call: a re-run's manifest runs to hundreds of kilobytes and a stream
  // would copy it twice more.
  const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) throw RecordError("it cannot be read");
  std::string bytes(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 4096);  // grown since fstat
    const ssize_t count = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw RecordError("it cannot be read");
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return Json::parse(bytes, std::move(callback), false);
}

Json result_record(const ExtractionResult& result, const std::filesystem::path& output_folder) {
  Json files = Json::array();
  for (const auto& file : result.extracted_files) files.push_back(relative_path_record(std::filesystem::path(file), output_folder));
  // Metadata keeps its order: a list of [key, value] pairs rather than an object.
  Json metadata = Json::array();
  for (const auto& [key, value] : result.metadata) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      metadata.push_back(Json::array({text_record(key), *number}));
    } else {
      metadata.push_back(Json::array({text_record(key), texts_record(std::get<std::vector<std::string>>(value))}));
    }
  }
  return Json{{"success", result.success},
              {"extracted_files", std::move(files)},
              {"errors", texts_record(result.errors)},
              {"warnings", texts_record(result.warnings)},
              {"metadata", std::move(metadata)},
              {"scanned_pages", result.scanned_pages},
              {"failed_outside_document", result.failed_outside_document}};
}

ExtractionResult result_from_record(const Json& record, const std::filesystem::path& source,
                                    const std::filesystem::path& output_folder) {
  try {
    ExtractionResult result(source, record.at("success").get<bool>());
    for (const auto& file : record.at("extracted_files")) {
      result.extracted_files.push_back(path_text_from_record(file, output_folder));
    }
    result.errors = texts_from(record.at("errors"));
    result.warnings = texts_from(record.at("warnings"));
    for (const auto& entry : record.at("metadata")) {
      const std::string key = text_from_record(entry.at(0));
      const auto& value = entry.at(1);
      if (value.is_array()) {
        result.metadata.set(key, texts_from(value));
      } else {
        result.metadata.set(key, integer_from_record(value));
      }
    }
    result.scanned_pages = count_from_record(record.at("scanned_pages"));
    result.failed_outside_document = record.at("failed_outside_document").get<bool>();
    return result;
  } catch (const nlohmann::json::exception& error) {
    throw RecordError(std::string("a damaged result: ") + error.what());
  }
}

}  // namespace vellumor
