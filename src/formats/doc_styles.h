#pragma once
// Paragraph style names from the style sheet, under the names a .docx of the same document would
// give: Word stores its built-in styles under the names of the user's language ("Überschrift 1"),
// but a heading is a heading whatever its language.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/doc_bytes.h"
#include "formats/doc_characters.h"
#include "formats/doc_fib.h"

namespace vellumor::formats::doc {

// Calls visit(style, base_size) for each entry of the style sheet in order of its index: style
// the entry's bytes (none for an empty entry), base_size the size of their fixed part, before
// the name. A sheet that breaks ends the walk there; what visit throws as DocError does too.
void for_each_style(const Fib& fib, const Bytes& table_stream,
                    const std::function<void(const Bytes& style, std::uint64_t base_size)>& visit);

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
