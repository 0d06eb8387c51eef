#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "gui/entry.h"
#include "gui/gtk/gtk_platform.h"
#include "run/extraction_worker.h"

// The window alone: no banner, no options, log lines on standard error.
int main(int argc, char** argv) {
  if (const auto worker_status = vellumor::worker::run_worker_if_asked(argc, argv)) return *worker_status;
  const int status = vellumor::gui::run_window_only([] { return vellumor::gui::gtk::make_gtk_platform(); }, std::cerr);
  std::cerr.flush();
  std::fflush(nullptr);
  return status;
}
