#pragma once
// The worker process's side of a run: it extracts the documents the run sends, one at a time,
// with its own extractors, and reports back log records, sub-steps and results. A reader stuck
// inside a library, or one that crashes, then costs this process only; the run kills and
// replaces it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extractors/base.h"
#include "extractors/registry.h"
#include "run/extraction_manager.h"

namespace vellumor::worker {

// The descriptor a worker finds its channel to the run on.
inline constexpr int kChannelFd = 3;
inline constexpr const char* kWorkerFlag = "--extraction-worker";

// Serves documents on channel until the run closes it, with the extractors make builds from
// options (the run's list: a job names its extractor by its place in it); returns the exit
// status. The log of this process goes to the run from here on.
int serve(int channel, const ExtractorFactory& make, ExtractorOptions options);

// The worker's options from its arguments (those after kWorkerFlag): "--slide-images",
// "--pdf-memory-ceiling BYTES", "--log-level LEVEL" (a number of spdlog's levels), "--staging-token
// TOKEN" (the run's, which its staged files carry; taken at once).
struct WorkerArguments {
  ExtractorOptions options;
  int log_level = 2;
};
std::optional<WorkerArguments> parse_worker_arguments(const std::vector<std::string>& arguments);

// Every program that runs extractions calls this first: when it was started as a worker it
// serves with the product's extractors and returns the exit status, otherwise nothing.
std::optional<int> run_worker_if_asked(int argc, char** argv);

// The argument vector that starts a worker of this very program (see run_worker_if_asked).
std::vector<std::string> self_worker_command(const ExtractorOptions& options);

// Workers of this very program with the product's extractors, jobs of them (the cores this
// process may use when jobs is 0 or less). MuPDF's memory ceiling is shared out among them.
WorkerSettings self_worker_settings(ExtractorOptions options, int jobs = 0);

}  // namespace vellumor::worker
