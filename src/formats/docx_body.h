#pragma once
// Text of WordprocessingML body elements (<w:p>, <w:tbl>). Tree walks are iterative, so a
// hostile, deeply nested part cannot exhaust the stack.

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace vellumor::formats::docx {

// The block-level children (<w:p> and <w:tbl>) of a body or cell in document order, looking
// through content controls (<w:sdt>) and custom XML wrappers, which only group blocks.
std::vector<pugi::xml_node> blocks(const pugi::xml_node& container);

// A paragraph's text (the rules are in docx_document.h).
std::string paragraph_text(const pugi::xml_node& paragraph);

// A table's rows, one text per grid column (the merge rules are in docx_document.h).
std::vector<std::vector<std::string>> table_rows(const pugi::xml_node& table);

}  // namespace vellumor::formats::docx
