#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "gui/entry.h"
#include "gui/gtk/gtk_platform.h"

// The window alone: no banner, no options, log lines on standard error.
int main() {
  const int status = vellumor::gui::run_window_only([] { return vellumor::gui::gtk::make_gtk_platform(); }, std::cerr);
  std::cerr.flush();
  std::fflush(nullptr);
  return status;
}
