// Scans a folder the way a run does and prints the counts; timed by bench/run against find.
#include <iostream>

#include "run/file_scanner.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vellumor-bench-scan FOLDER\n";
    return 2;
  }
  vellumor::FileScanner scanner(argv[1]);
  const auto results = scanner.scan();
  std::cout << results.supported_count << " supported, " << results.unsupported_count << " other, "
            << results.total_size << " bytes\n";
  return 0;
}
