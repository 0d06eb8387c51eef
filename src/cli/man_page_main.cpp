// Writes the manual page of vellumor-extract to the file named, for the build to install.
#include <fstream>
#include <iostream>

#include "cli/man_page.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vellumor-man-page OUTPUT_FILE\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << vellumor::cli::extract_man_page();
  out.close();
  if (!out) {
    std::cerr << "vellumor-man-page: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
