#include "run/worker_messages.h"

#include <algorithm>

#include <vector>

namespace vellumor::worker {
namespace {

std::vector<std::string> texts(const Message& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace

Message job_message(const Job& job) {
  return Message{{"kind", "job"},
                 {"document", job.document.native()},
                 {"output_dir", job.output_dir.native()},
                 {"stem", job.stem},
                 {"extractor", job.extractor},
                 {"substeps", job.substeps}};
}

Message cores_message(int count) { return Message{{"kind", "cores"}, {"count", count}}; }

int cores_from(const Message& message) {
  const auto& count = message.at("count");
  // A number the run did not send is read as no cores to lend, never as a huge thread count.
  return count.is_number_integer() ? std::clamp(count.get<int>(), 1, 1024) : 1;
}

Job job_from(const Message& message) {
  Job job;
  job.document = message.at("document").get<std::string>();
  job.output_dir = message.at("output_dir").get<std::string>();
  job.stem = message.at("stem").get<std::string>();
  job.extractor = message.at("extractor").get<std::size_t>();
  job.substeps = message.value("substeps", true);
  return job;
}

Message result_message(const ExtractionResult& result) {
  Message files = Message::array();
  for (const auto& file : result.extracted_files) files.push_back(file.native());
  // Metadata keeps its order: a list of [key, value] pairs rather than an object.
  Message metadata = Message::array();
  for (const auto& [key, value] : result.metadata) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      metadata.push_back(Message::array({key, *number}));
    } else {
      metadata.push_back(Message::array({key, std::get<std::vector<std::string>>(value)}));
    }
  }
  return Message{{"kind", "result"},
                 {"source_file", result.source_file.native()},
                 {"success", result.success},
                 {"extracted_files", files},
                 {"errors", result.errors},
                 {"warnings", result.warnings},
                 {"metadata", metadata}};
}

ExtractionResult result_from(const Message& message) {
  ExtractionResult result(message.at("source_file").get<std::string>(), message.at("success").get<bool>());
  for (const auto& file : message.at("extracted_files")) result.extracted_files.emplace_back(file.get<std::string>());
  result.errors = texts(message.at("errors"));
  result.warnings = texts(message.at("warnings"));
  for (const auto& entry : message.at("metadata")) {
    const auto& value = entry.at(1);
    if (value.is_array()) {
      result.metadata.set(entry.at(0).get<std::string>(), texts(value));
    } else {
      result.metadata.set(entry.at(0).get<std::string>(), value.get<std::int64_t>());
    }
  }
  return result;
}

std::string kind_of(const Message& message) {
  if (!message.is_object()) return {};
  const auto found = message.find("kind");
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace vellumor::worker
