#pragma once
// What the run and a worker process say to each other, as messages of worker_channel.
//   run -> worker:  job (one document), stop (the user skipped or cancelled), cores (how many
//                   cores the document in hand may use for its pages: formats::PageWorkerAllowance)
//   worker -> run:  started (the document is begun: its no-progress clock starts), log (a log
//                   record), substep (a sub-step message, which is also the sign of
//                   progress), result (the document's ExtractionResult), interrupted (the stop
//                   reached the document), unexpected (the extractor threw something else)

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "extractors/extraction_result.h"
#include "run/worker_channel.h"

namespace vellumor::worker {

struct Job {
  std::filesystem::path document;
  std::filesystem::path output_dir;
  std::string stem;           // the output name the run claimed for this document
  std::size_t extractor = 0;  // index into the run's extractor list
  // False when no one shows the sub-steps: the worker then sends one only now and then, as the
  // sign of progress that the run's no-progress clock needs.
  bool substeps = true;
};

Message job_message(const Job& job);
Job job_from(const Message& message);

Message cores_message(int count);
int cores_from(const Message& message);

Message result_message(const ExtractionResult& result);
ExtractionResult result_from(const Message& message);

// The "kind" of a message; empty when it has none.
std::string kind_of(const Message& message);

}  // namespace vellumor::worker
