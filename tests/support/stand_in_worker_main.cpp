// A worker program that serves runs with the stand-in reader instead of the product's readers.

#include <spdlog/sinks/null_sink.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "run/extraction_worker.h"
#include "support/stand_in_extractor.h"

int main(int argc, char** argv) {
  using namespace vellumor;
  if (argc < 2 || std::string(argv[1]) != worker::kWorkerFlag) return 2;
  const auto arguments = worker::parse_worker_arguments({argv + 2, argv + argc});
  if (!arguments) return 2;
  log::configure(std::make_shared<spdlog::sinks::null_sink_mt>(),
                 static_cast<spdlog::level::level_enum>(arguments->log_level));
  return worker::serve(
      worker::kChannelFd, [](const ExtractorOptions&) { return testing::make_stand_in_extractors(); }, arguments->options);
}
