/*
 * Turns the typed messages of the run and its workers into MessagePack-ready objects and back.
 * Encoding visits the variant and lets overload resolution pick the fields function of the type it
 * holds; each result starts from tagged, which writes the kind. Decoding takes that kind, walks
 * the variant's alternatives until one has the same name, and calls the read overload selected by
 * an As tag. A key written in fields has to be spelled the same in the matching read, since
 * nothing but the text of the key links the two.
 */
#include "run/worker_messages.h"

#include <spdlog/common.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace vellumor::worker {
namespace {

// Throws the JSON library's type error on the first item that is not a string, which makes the
// whole message fail to decode.
std::vector<std::string> texts(const Message& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.get<std::string>());
  return out;
}

template <typename Kind>
Message tagged() {
  // The library takes a list of pairs that begin with a string as an object, so this gives
  // {"kind": "job"} for a Job and not an array.
  return Message{{"kind", std::string(Kind::kind)}};
}

// The fields of each kind on the wire, one overload a kind.
Message fields(const Job& job) {
  Message message = tagged<Job>();
  // The path's own bytes, with no conversion to UTF-8 that a file name might not survive.
  message["document"] = job.document.native();
  message["output_dir"] = job.output_dir.native();
  message["stem"] = job.stem;
  message["extractor"] = job.extractor;
  message["substeps"] = job.substeps;
  message["substep_interval_ms"] = job.substep_interval_ms;
  return message;
}

Message fields(const Cores& cores) {
  Message message = tagged<Cores>();
  message["count"] = cores.count;
  return message;
}

Message fields(const LogRecord& record) {
  Message message = tagged<LogRecord>();
  message["logger"] = record.logger;
  message["level"] = record.level;
  message["text"] = record.text;
  return message;
}

Message fields(const Substep& substep) {
  Message message = tagged<Substep>();
  message["text"] = substep.text;
  return message;
}

Message fields(const Finished& finished) {
  const ExtractionResult& result = finished.result;
  // Metadata keeps its order: a list of [key, value] pairs rather than an object.
  Message metadata = Message::array();
  // Two shapes share the list: a number gives ["pages", 12], a list of texts gives ["authors",
  // ["A", "B"]]. The reader tells them apart by whether the second item is an array.
  for (const auto& [key, value] : result.metadata) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      metadata.push_back(Message::array({key, *number}));
    } else {
      metadata.push_back(Message::array({key, std::get<std::vector<std::string>>(value)}));
    }
  }
  Message message = tagged<Finished>();
  message["source_file"] = result.source_file.native();
  message["success"] = result.success;
  message["extracted_files"] = result.extracted_files;
  message["errors"] = result.errors;
  message["warnings"] = result.warnings;
  message["metadata"] = metadata;
  message["scanned_pages"] = result.scanned_pages;
  message["failed_outside_document"] = result.failed_outside_document;
  return message;
}

Message fields(const Unexpected& unexpected) {
  Message message = tagged<Unexpected>();
  // The member is reason but the key on the wire is "text"; read uses the same key.
  message["text"] = unexpected.reason;
  return message;
}

// The kinds that carry nothing but their name.
template <typename Kind>
  requires std::is_empty_v<Kind>
Message fields(const Kind&) {
  // A new message type without members needs only its kind and a place in the variant. One with
  // members needs its own fields and read overloads, or encode and decode do not compile.
  return tagged<Kind>();
}

// Reading, one overload a kind.
template <typename Kind>
using As = std::type_identity<Kind>;

Job read(const Message& message, As<Job>) {
  Job job;
  // at() throws when the key is absent, so these four are required; the two read with value() fall
  // back to a default when absent but still throw on a wrong type.
  job.document = message.at("document").get<std::string>();
  job.output_dir = message.at("output_dir").get<std::string>();
  job.stem = message.at("stem").get<std::string>();
  job.extractor = message.at("extractor").get<std::size_t>();
  job.substeps = message.value("substeps", true);
  // -5 becomes 0, which means every sub-step is sent, and 90000 becomes 60000, one a minute.
  job.substep_interval_ms = std::clamp<std::int64_t>(message.value("substep_interval_ms", std::int64_t{0}), 0, 60'000);
  return job;
}

Cores read(const Message& message, As<Cores>) {
  const auto& count = message.at("count");
  // A number the run did not send is read as no cores to lend, never as a huge thread count.
  return Cores{count.is_number_integer() ? std::clamp(count.get<int>(), 1, 1024) : 1};
}

LogRecord read(const Message& message, As<LogRecord>) {
  LogRecord record;
  record.logger = message.value("logger", std::string("worker"));
  // A level out of range would index past spdlog's tables.
  const auto& level = message.value("level", Message(2));
  // Taken as raw JSON first, so that a level of the wrong type falls back to 2 instead of throwing
  // and losing the log line.
  record.level = std::clamp(level.is_number_integer() ? level.get<int>() : 2, static_cast<int>(spdlog::level::trace),
                            static_cast<int>(spdlog::level::critical));
  record.text = message.value("text", std::string());
  return record;
}

Substep read(const Message& message, As<Substep>) { return Substep{message.value("text", std::string())}; }

Finished read(const Message& message, As<Finished>) {
  ExtractionResult result(message.at("source_file").get<std::string>(), message.at("success").get<bool>());
  for (const auto& file : message.at("extracted_files")) result.extracted_files.emplace_back(file.get<std::string>());
  result.errors = texts(message.at("errors"));
  result.warnings = texts(message.at("warnings"));
  for (const auto& entry : message.at("metadata")) {
    // An entry with fewer than two items throws here, as at() checks the index.
    const auto& value = entry.at(1);
    if (value.is_array()) {
      result.metadata.set(entry.at(0).get<std::string>(), texts(value));
    } else {
      result.metadata.set(entry.at(0).get<std::string>(), value.get<std::int64_t>());
    }
  }
  result.scanned_pages = message.value("scanned_pages", std::int64_t{0});
  result.failed_outside_document = message.value("failed_outside_document", false);
  return Finished{std::move(result)};
}

Unexpected read(const Message& message, As<Unexpected>) {
  return Unexpected{message.value("text", std::string("unknown error"))};
}

template <typename Kind>
  requires std::is_empty_v<Kind>
Kind read(const Message&, As<Kind>) {
  return Kind{};
}

std::string kind_of(const Message& message) {
  // An empty name matches no kind, so anything but an object with a text kind decodes to nothing.
  // The read overloads rely on this: they are reached with objects only.
  if (!message.is_object()) return {};
  const auto found = message.find("kind");
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The alternative of Variant whose kind the message names, read from it.
template <typename Variant, std::size_t Index = 0>
std::optional<Variant> decode(const Message& message, const std::string& kind) {
  // The recursion is unrolled by the compiler, one step an alternative, and ends here when no name
  // matched. The first match wins, so kinds within one variant must differ.
  if constexpr (Index == std::variant_size_v<Variant>) {
    return std::nullopt;
  } else {
    using Kind = std::variant_alternative_t<Index, Variant>;
    if (kind != Kind::kind) return decode<Variant, Index + 1>(message, kind);
    return Variant(read(message, As<Kind>{}));
  }
}

}  // namespace

Message encode(const ToWorker& message) {
  return std::visit([](const auto& value) { return fields(value); }, message);
}

Message encode(const FromWorker& message) {
  return std::visit([](const auto& value) { return fields(value); }, message);
}

std::optional<ToWorker> decode_to_worker(const Message& message) {
  return decode<ToWorker>(message, kind_of(message));
}

std::optional<FromWorker> decode_from_worker(const Message& message) {
  return decode<FromWorker>(message, kind_of(message));
}

}  // namespace vellumor::worker
