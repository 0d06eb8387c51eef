#pragma once
// Paragraph style names from the style sheet, under the names a .docx of the same document would
// give: Word stores its built-in styles under the names of the user's language ("Überschrift 1"),
// but a heading is a heading whatever its language.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/doc_bytes.h"
#include "formats/doc_characters.h"
#include "formats/doc_fib.h"

namespace vellumor::formats::doc {

class StyleNames {
 public:
  StyleNames() = default;
  // A damaged style sheet gives what could be read of it: styles are no reason to lose the text.
  StyleNames(const Fib& fib, const Bytes& table_stream, const EightBitText& eight_bit);

  // "Normal" for a style index the sheet does not name.
  const std::string& name(std::uint16_t istd) const;

 private:
  std::vector<std::string> names_;
  std::string default_name_ = "Normal";
};

}  // namespace vellumor::formats::doc
