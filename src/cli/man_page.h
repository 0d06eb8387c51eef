#pragma once
// The manual page of vellumor-extract, in roff with the man macros. Its synopsis and options come
// from the option table that gives --help, so the page and the help never disagree.

#include <string>
#include <string_view>

namespace vellumor::cli {

// The whole page, vellumor-extract.1.
std::string extract_man_page();

// Text as a roff text line shows it: a help text's line breaks become spaces (roff fills the
// lines itself), a backslash is printed as one, the hyphens that start an option name are minus
// signs (so that the name can be copied from the page), a leading '.' or '\'' is kept from being
// read as a request, and characters beyond ASCII are named by their code point.
std::string roff_text(std::string_view text);

}  // namespace vellumor::cli
