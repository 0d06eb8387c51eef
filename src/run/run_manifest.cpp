#include "run/run_manifest.h"

#include "config.h"

namespace vellumor {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kFormatName = "vellumor-manifest";

Json stamp_record(const FileStamp& stamp) {
  return Json::array({stamp.size, stamp.mtime_ns, stamp.device, stamp.inode});
}

FileStamp stamp_from(const Json& record) {
  if (!record.is_array() || record.size() != 4) throw RecordError("a damaged stamp");
  return FileStamp{static_cast<std::uint64_t>(count_from_record(record.at(0))), integer_from_record(record.at(1)),
                   unsigned_from_record(record.at(2)), unsigned_from_record(record.at(3))};
}

Json entry_record(const std::string& relative, const ManifestEntry& entry, const std::filesystem::path& output_folder) {
  Json file_stamps = Json::array();
  for (const auto& stamp : entry.file_stamps) file_stamps.push_back(stamp_record(stamp));
  return Json{{"path", text_record(relative)},
              {"stamp", stamp_record(entry.stamp)},
              {"xxh3", entry.hash ? Json(hash_record(*entry.hash)) : Json()},
              {"choices", entry.choices},
              {"output_name", text_record(entry.output_name)},
              {"result", result_record(entry.result, output_folder)},
              {"file_stamps", std::move(file_stamps)}};
}

ManifestEntry entry_from(const Json& record, const std::filesystem::path& source,
                         const std::filesystem::path& output_folder) {
  ManifestEntry entry;
  entry.stamp = stamp_from(record.at("stamp"));
  entry.hash = record.at("xxh3").is_null() ? std::nullopt : std::optional(hash_from_record(record.at("xxh3")));
  entry.choices = record.at("choices");
  entry.output_name = text_from_record(record.at("output_name"));
  entry.result = result_from_record(record.at("result"), source, output_folder);
  for (const auto& stamp : record.at("file_stamps")) entry.file_stamps.push_back(stamp_from(stamp));
  if (entry.file_stamps.size() != entry.result.extracted_files.size()) {
    throw RecordError("a document's files and their stamps differ in number");
  }
  return entry;
}

// Throws RecordError naming why a manifest with these members cannot be used.
void check_header(const Json& header, const std::filesystem::path& input_folder) {
  if (header.value("format", std::string()) != kFormatName) throw RecordError("it is not a manifest of ours");
  const std::int64_t version = integer_from_record(header.at("version"));
  const std::string program = header.at("program").get<std::string>();
  if (version != RunManifest::kFormatVersion || program != config::APP_VERSION) {
    // A build of the same release may still keep its manifest in an older form.
    throw RecordError("it was written by another version (" + program +
                      (program == config::APP_VERSION ? ", manifest version " + std::to_string(version) : "") + ")");
  }
  if (text_from_record(header.at("input_folder")) != input_folder.string()) {
    throw RecordError("it was made for another input folder, " + text_from_record(header.at("input_folder")));
  }
}

}  // namespace

std::optional<RunManifest> RunManifest::load(const std::filesystem::path& file, const std::filesystem::path& input_folder,
                                             const std::filesystem::path& output_folder) {
  std::error_code missing;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, missing))) return std::nullopt;
  RunManifest manifest;
  // Each document's record becomes its entry as soon as it is parsed, and is dropped: the
  // manifest is never held whole as JSON, which costs a re-run as much again as the parse. The
  // members written before the documents are checked when the documents begin, so that a manifest
  // of another version is refused as that, not for a record it writes differently.
  Json header = Json::object();
  std::string member;
  const auto take_document = [&](int depth, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    if (depth == 1 && event == Event::key) {
      member = parsed.get<std::string>();
      if (member == "documents") check_header(header, input_folder);
    } else if (depth == 1 && member != "documents" &&
               (event == Event::value || event == Event::object_end || event == Event::array_end)) {
      header[member] = parsed;
    } else if (depth == 2 && event == Event::object_end) {
      const Json& path = parsed.at("path");
      manifest.entries.insert_or_assign(text_from_record(path),
                                        entry_from(parsed, path_from_record(path, input_folder), output_folder));
      return false;
    }
    return true;
  };
  try {
    const Json record = read_record_file(file, take_document);
    if (record.is_discarded() || !record.is_object()) throw RecordError("it is damaged");
    check_header(record, input_folder);
    // Every document was taken as it was parsed; anything left is not a document.
    if (!record.at("documents").is_array() || !record.at("documents").empty()) throw RecordError("it is damaged");
    return manifest;
  } catch (const nlohmann::json::exception& error) {
    throw RecordError(std::string("it is damaged: ") + error.what());
  }
}

void RunManifest::save(const std::filesystem::path& file, const std::filesystem::path& input_folder,
                       const std::filesystem::path& output_folder) const {
  Json documents = Json::array();
  for (const auto& [relative, entry] : entries) documents.push_back(entry_record(relative, entry, output_folder));
  const Json record{{"format", kFormatName},
                    {"version", kFormatVersion},
                    {"program", config::APP_VERSION},
                    {"input_folder", text_record(input_folder.string())},
                    {"documents", std::move(documents)}};
  write_record_file(output_folder, file, record);
}

}  // namespace vellumor
