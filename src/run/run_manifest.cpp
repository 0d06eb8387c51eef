#include "run/run_manifest.h"

#include "config.h"

namespace vellumor {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kFormatName = "vellumor-manifest";

Json stamp_record(const FileStamp& stamp) { return Json::array({stamp.size, stamp.mtime_ns}); }

FileStamp stamp_from(const Json& record) {
  return FileStamp{static_cast<std::uint64_t>(count_from_record(record.at(0))), integer_from_record(record.at(1))};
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

}  // namespace

std::optional<RunManifest> RunManifest::load(const std::filesystem::path& file, const std::filesystem::path& input_folder,
                                             const std::filesystem::path& output_folder) {
  std::error_code missing;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, missing))) return std::nullopt;
  const Json record = read_record_file(file);
  if (record.is_discarded() || !record.is_object()) throw RecordError("it is damaged");
  try {
    if (record.value("format", std::string()) != kFormatName) throw RecordError("it is not a manifest of ours");
    if (integer_from_record(record.at("version")) != kFormatVersion ||
        record.at("program").get<std::string>() != config::APP_VERSION) {
      throw RecordError("it was written by another version (" + record.at("program").get<std::string>() + ")");
    }
    if (text_from_record(record.at("input_folder")) != input_folder.string()) {
      throw RecordError("it was made for another input folder, " + text_from_record(record.at("input_folder")));
    }
    RunManifest manifest;
    for (const auto& document : record.at("documents")) {
      const Json& path = document.at("path");
      const std::string relative = text_from_record(path);
      manifest.entries.insert_or_assign(relative, entry_from(document, path_from_record(path, input_folder), output_folder));
    }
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
