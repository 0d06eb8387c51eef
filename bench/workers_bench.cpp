// The cost of extracting in worker processes: one run over a folder in this process, or in
// worker processes of the headless command. Prints the seconds the run took.
// Usage: vellumor-bench-workers FOLDER OUTPUT (here | JOBS) EXTRACT_BINARY

#include <chrono>
#include <cstdio>
#include <string>

#include "extractors/registry.h"
#include "run/extraction_manager.h"
#include "run/extraction_worker.h"

int main(int argc, char** argv) {
  using namespace vellumor;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FOLDER OUTPUT (here | JOBS) EXTRACT_BINARY\n", argv[0]);
    return 2;
  }
  FileScanner scanner(argv[1]);
  scanner.scan();
  ExtractionManager manager(scanner, make_extractors({}));
  const std::string mode = argv[3];
  if (mode != "here") {
    WorkerSettings settings = worker::self_worker_settings({}, std::stoi(mode));
    settings.command[0] = argv[4];
    manager.use_workers(settings);
  }
  const auto started = std::chrono::steady_clock::now();
  const ExtractionSummary summary = manager.extract_all(argv[2]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("%.3f %lld\n", took.count(), static_cast<long long>(summary.successful));
  return 0;
}
