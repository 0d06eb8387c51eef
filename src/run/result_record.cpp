#include "run/result_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <memory>

#include "core/output_folder.h"
#include "core/percent_encoding.h"
#include "core/staged_file.h"
#include "core/unicode_text.h"
#include "platform/unique_fd.h"

namespace vellumor {
namespace {

using Json = nlohmann::ordered_json;

// A file handed to the JSON parser a block at a time through one buffer. A re-run's manifest runs
// to hundreds of kilobytes, and a buffer of its size would be fresh memory, which costs a fault
// for each of its pages, every time it is read.
class FileBlocks {
 public:
  explicit FileBlocks(int fd) : fd_(fd) { fill(); }
  bool failed() const { return failed_; }

  // What the parser asks of an input iterator; every iterator of one FileBlocks is the same.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    explicit Iterator(FileBlocks* blocks) : blocks_(blocks) {}
    const char& operator*() const { return blocks_->block_[blocks_->at_]; }
    Iterator& operator++() {
      if (++blocks_->at_ == blocks_->filled_) blocks_->fill();
      return *this;
    }
    // Only an iterator at the end of the file (or of what could be read) equals end().
    bool operator==(const Iterator& other) const { return at_end() == other.at_end(); }

   private:
    bool at_end() const { return blocks_ == nullptr || blocks_->at_ == blocks_->filled_; }
    FileBlocks* blocks_;
  };
  Iterator begin() { return Iterator(this); }
  static Iterator end() { return Iterator(nullptr); }

 private:
  void fill() {
    at_ = 0;
    filled_ = 0;
    for (;;) {
      const ssize_t count = ::read(fd_, block_.data(), block_.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) failed_ = true;
      if (count > 0) filled_ = static_cast<std::size_t>(count);
      return;
    }
  }

  int fd_;
  std::array<char, 1 << 16> block_;  // left unset: read fills what is used
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  bool failed_ = false;
};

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

std::uint64_t unsigned_from_record(const Json& record) {
  if (record.is_number_unsigned()) return record.get<std::uint64_t>();
  if (record.is_number_integer() && record.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(record.get<std::int64_t>());
  throw RecordError("a whole number from 0 was expected");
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
  // costs allocations. Only the one spelling a run writes is taken: "./x" or "a//b" name the same
  // file as another entry's "x" or "a/b", and would slip past the checks that compare texts.
  bool plain = !relative.empty();
  for (std::size_t begin = 0; plain && begin <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', begin), relative.size());
    const std::string_view name = std::string_view(relative).substr(begin, end - begin);
    plain = !name.empty() && name != "." && name != "..";
    begin = end + 1;
  }
  if (!plain) throw RecordError("not a path below its folder: " + relative);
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
  // The folder and the file are opened without following links, and the file without waiting: a
  // FIFO would hold the run forever, a link could bring in a record from anywhere.
  const platform::UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const platform::UniqueFd fd(
      folder.get() < 0 ? -1 : ::openat(folder.get(), file.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 && errno == ELOOP) throw RecordError("it is a symbolic link");
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) throw RecordError("it cannot be read");
  if (!S_ISREG(info.st_mode)) throw RecordError("it is not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > kMaxRecordFileBytes) throw RecordError("it is too large");
  // Nothing a run writes nests deeply; a hostile record that does would exhaust the stack of
  // whatever walks the parsed value recursively (a copy, a comparison).
  Json::parser_callback_t bounded = [callback = std::move(callback)](int depth, Json::parse_event_t event,
                                                                     Json& parsed) {
    if (depth > kMaxRecordDepth) throw RecordError("it nests too deeply");
    return callback ? callback(depth, event, parsed) : true;
  };
  // On the heap: the block is too large for a thread's stack to spare.
  const auto blocks = std::make_unique<FileBlocks>(fd.get());
  Json record = Json::parse(blocks->begin(), FileBlocks::end(), std::move(bounded), false);
  if (blocks->failed()) throw RecordError("it cannot be read");
  return record;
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
