/*
 * Splits, trims, lower-cases, measures and quotes UTF-8 text held as plain bytes. The walks over
 * code points share a byte index that next_code_point moves on, and malformed bytes read as U+FFFD
 * there, so bad input does not stop them; is_utf8 is the one that reports it. ICU supplies
 * decoding, character classes and full case mapping, while the white space tests settle ASCII
 * bytes without it.
 */
#include "core/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

#include <cstdio>

namespace vellumor::text {
namespace {

// Decodes one code point at i (advancing i); malformed bytes give U+FFFD.
UChar32 next_code_point(std::string_view text, std::size_t& i) {
  // Needs i below text.size(). At least one byte is consumed even when malformed, which is what
  // lets the callers' loops end.
  UChar32 c = 0;
  auto index = static_cast<int32_t>(i);
  U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(text.data()), index,
                  static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(index);
  return c;
}

void append_code_point(std::string& out, UChar32 c) {
  char buffer[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

bool is_printable(UChar32 c) {
  // Tested first, since the plain space is itself a U_SPACE_SEPARATOR and would be refused below
  // with the no-break space and its like.
  if (c == U' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// Tab to carriage return and the space are ASCII's only white space.
bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where the first code point that is not white space begins, or text.size().
std::size_t first_non_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (!is_ascii_space(byte)) return i;
      ++i;
      continue;
    }
    // Kept because decoding moves i past the code point whose beginning is wanted.
    const std::size_t start = i;
    if (!u_isUWhiteSpace(next_code_point(text, i))) return start;
  }
  return text.size();
}

}  // namespace

std::string_view final_component(std::string_view path) {
#ifdef _WIN32
  const auto cut = path.find_last_of("/\\");
#else
  const auto cut = path.rfind('/');
#endif
  // A path that ends in a separator gives an empty name.
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view name_stem(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return name;
  const std::string_view before = name.substr(0, dot);
  // Dots alone before the last dot mean a hidden file, not an extension: ".profile" and "..." stay
  // whole, while "a.tar.gz" gives "a.tar".
  if (before.find_first_not_of('.') == std::string_view::npos) return name;
  return before;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes from 0x80 up are left alone, so UTF-8 sequences survive and the length stays the same.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string to_lower(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result the same on every machine; under a Turkish one, 'I' would
  // become a dotless i. The byte length may change.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string trim(std::string_view text) {
  const std::size_t begin = first_non_space(text);
  if (begin == text.size()) return {};
  // From the end: an ASCII byte is always a code point of its own, so only a run of non-ASCII
  // bytes needs decoding, forwards from the ASCII byte before it (or from begin).
  std::size_t end = text.size();
  while (end > begin) {
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {
      if (!is_ascii_space(last)) break;
      --end;
      continue;
    }
    // Example: 'a', e-acute, no-break space, space is 6 bytes. The space goes first, so end is 5;
    // from walks back to 1; decoding sets kept to 3 after the e-acute and leaves it there for the
    // no-break space, so end becomes 3.
    std::size_t from = end - 1;
    while (from > begin && static_cast<unsigned char>(text[from - 1]) >= 0x80) --from;
    // Cut at end, so that decoding cannot run into bytes already trimmed.
    const std::string_view head = text.substr(0, end);
    std::size_t kept = from;
    for (std::size_t i = from; i < end;) {
      if (!u_isUWhiteSpace(next_code_point(head, i))) kept = i;
    }
    if (kept > from) {
      end = kept;
      break;
    }
    // The whole run was white space, so the search goes on with the ASCII byte before it.
    end = from;
  }
  return std::string(text.substr(begin, end - begin));
}

bool is_blank(std::string_view text) { return first_non_space(text) == text.size(); }

bool is_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // ICU's macros index with 32 bits; a longer text does not survive the cast and is reported as
  // not UTF-8.
  if (static_cast<std::size_t>(length) != text.size()) return false;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) next_code_point(text, i);
  return count;
}

std::string truncate_code_points(std::string_view text, std::size_t max_code_points) {
  std::size_t i = 0;
  // Stops between code points, so no sequence is split: "naïve" cut to 3 keeps 4 bytes. A
  // combining mark can still be parted from its letter.
  for (std::size_t n = 0; n < max_code_points && i < text.size(); ++n) next_code_point(text, i);
  return std::string(text.substr(0, i));
}

std::string quoted_literal(std::string_view text) {
  const bool has_apostrophe = text.find('\'') != std::string_view::npos;
  const bool has_double_quote = text.find('"') != std::string_view::npos;
  // Double quotes serve only where they save escaping: it's becomes "it's", but a text with both
  // kinds gets single quotes and \' inside.
  const char quote = (has_apostrophe && !has_double_quote) ? '"' : '\'';
  std::string out(1, quote);
  for (std::size_t i = 0; i < text.size();) {
    const UChar32 c = next_code_point(text, i);
    if (c == U'\\') {
      out += "\\\\";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == static_cast<UChar32>(quote)) {
      out += '\\';
      out += quote;
    } else if (!is_printable(c)) {
      char buffer[16];
      if (c < 0x100) {
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
      } else if (c < 0x10000) {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      } else {
        std::snprintf(buffer, sizeof buffer, "\\U%08x", static_cast<unsigned>(c));
      }
      out += buffer;
    } else {
      // Malformed input arrives here as U+FFFD, which counts as printable, so the literal shows
      // the replacement character and not the original bytes.
      append_code_point(out, c);
    }
  }
  out += quote;
  return out;
}

}  // namespace vellumor::text
