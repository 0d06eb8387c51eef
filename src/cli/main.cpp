/*
 * Runs either as a worker process or as the extract command on the standard streams, measuring the
 * terminal's width for the progress line.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "cli/extract_command.h"
#include "run/extraction_worker.h"

int main(int argc, char** argv) {
  // Comes before the arguments are parsed, so a worker never enters the command.
  if (const auto worker_status = vellumor::worker::run_worker_if_asked(argc, argv)) return *worker_status;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  vellumor::cli::Terminal terminal{std::cout, std::cerr, isatty(STDERR_FILENO) == 1, 100};
  winsize size{};
  if (terminal.err_is_terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    terminal.width = size.ws_col;
  }
  return vellumor::cli::run_extract_command(arguments, terminal, vellumor::make_extractors, true);
}
