#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "gui/entry.h"
#include "gui/gtk/gtk_platform.h"

int main(int argc, char** argv) {
  const int status = vellumor::gui::run_entry(
      {argv + 1, argv + argc}, [] { return vellumor::gui::gtk::make_gtk_platform(); }, std::cout, std::cerr);
  std::cout.flush();
  std::fflush(nullptr);
  return status;
}
