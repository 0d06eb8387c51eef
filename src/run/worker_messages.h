#pragma once
// What the run and a worker process say to each other over worker_channel. Each kind of message
// is one type here, with its name on the wire and its fields in one place; the two ends only
// ever build and read these types.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "extractors/extraction_result.h"
#include "run/worker_channel.h"

namespace vellumor::worker {

// Run -> worker: one document to extract.
struct Job {
  static constexpr std::string_view kind = "job";
  std::filesystem::path document;
  std::filesystem::path output_dir;
  std::string stem;           // the output name the run claimed for this document
  std::size_t extractor = 0;  // index into the run's extractor list
  // False when no one shows the sub-steps: the worker then sends one only now and then, as the
  // sign of progress that the run's no-progress clock needs.
  bool substeps = true;
  // When they are shown: at most one a this many milliseconds (0: every one). A person reads no
  // more than a few a second, and each is a message that wakes the run and a call to the page.
  std::int64_t substep_interval_ms = 0;
};

// Run -> worker: the user skipped or cancelled; the document in hand stops.
struct Stop {
  static constexpr std::string_view kind = "stop";
};

// Run -> worker: how many cores the document in hand may use for its pages
// (formats::PageWorkerAllowance).
struct Cores {
  static constexpr std::string_view kind = "cores";
  int count = 1;
};

// Worker -> run: the document is begun, and its no-progress clock starts.
struct Started {
  static constexpr std::string_view kind = "started";
};

// Worker -> run: a record of the worker's log, logged again by the run under its logger's name.
struct LogRecord {
  static constexpr std::string_view kind = "log";
  std::string logger;
  int level = 2;  // spdlog's level, within its range
  std::string text;
};

// Worker -> run: a sub-step, which is also the sign of progress.
struct Substep {
  static constexpr std::string_view kind = "substep";
  std::string text;
};

// Worker -> run: the document's result.
struct Finished {
  static constexpr std::string_view kind = "result";
  ExtractionResult result;
};

// Worker -> run: the stop reached the document.
struct Interrupted {
  static constexpr std::string_view kind = "interrupted";
};

// Worker -> run: the extractor threw something other than a failure it reports itself.
struct Unexpected {
  static constexpr std::string_view kind = "unexpected";
  std::string reason;
};

using ToWorker = std::variant<Job, Stop, Cores>;
using FromWorker = std::variant<Started, LogRecord, Substep, Finished, Interrupted, Unexpected>;

Message encode(const ToWorker& message);
Message encode(const FromWorker& message);

// Nothing for a message of another kind (a newer peer may send more); throws
// nlohmann::json::exception for a known kind with fields missing or of the wrong type. Numbers
// the peer sends are brought into range: a worker's bytes are not trusted.
std::optional<ToWorker> decode_to_worker(const Message& message);
std::optional<FromWorker> decode_from_worker(const Message& message);

}  // namespace vellumor::worker
