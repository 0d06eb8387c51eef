/*
 * Runs the process as a worker if the arguments ask for it, and otherwise as the GTK shell, whose
 * status becomes the exit code.
 */
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "gui/entry.h"
#include "gui/gtk/gtk_platform.h"
#include "run/extraction_worker.h"

int main(int argc, char** argv) {
  // This check comes first, so that a worker process returns before any GTK platform is made.
  if (const auto worker_status = vellumor::worker::run_worker_if_asked(argc, argv)) return *worker_status;
  const int status = vellumor::gui::run_entry(
      {argv + 1, argv + argc}, [] { return vellumor::gui::gtk::make_gtk_platform(); }, std::cout, std::cerr);
  std::cout.flush();
  std::fflush(nullptr);
  return status;
}
