/*
 * Builds the script text that is sent to the page, from single values up to whole batches of
 * calls. page_calls wraps the output of page_call, which encodes each argument through
 * encode_page_argument; that picks json_text_literal, json_number or encode_json by the type held.
 * Nested values recurse in append_encoded, which adds to one output string. Strings are decoded
 * from UTF-8 one code point at a time and written back as ASCII. The functions share no state, so
 * the result depends on the arguments alone.
 */
#include "gui/json_encoding.h"

#include <array>
#include <charconv>
#include <cmath>

namespace vellumor::gui {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at text[index], advancing index; malformed input yields U+FFFD for
// the first byte alone, so the following bytes get their own chance.
char32_t next_code_point(std::string_view text, std::size_t& index) {
  // The cast to unsigned keeps bytes from 0x80 up from turning negative where char is signed; the
  // comparison and masks below rely on that.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(index);
  if (lead < 0x80) {
    ++index;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The high bits of the lead byte give the sequence length, and minimum is the smallest code
  // point that needs that many bytes. For C3 A9 the length is 2 and value starts as 3; the loop
  // then makes (3 << 6) | 0x29 = 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++index;
    return REPLACEMENT;
  }
  // A sequence cut off by the end of the text must be caught before the loop reads its
  // continuation bytes. Only the lead byte is used up.
  if (index + length > text.size()) {
    ++index;
    return REPLACEMENT;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char continuation = byte(index + i);
    if ((continuation & 0xC0) != 0x80) {
      ++index;
      return REPLACEMENT;
    }
    value = (value << 6) | (continuation & 0x3F);
  }
  // Overlong forms, values past the Unicode range and lone surrogates are refused. C0 AF decodes
  // to 0x2F, which is below 0x80, so it gives one U+FFFD for C0 and, on the next call, another for
  // AF.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++index;
    return REPLACEMENT;
  }
  index += length;
  return value;
}

void append_unicode_escape(std::string& out, char32_t unit) {
  static constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(unit >> shift) & 0xF];
}

// Appends to the caller's string instead of returning pieces, so nested arrays and objects build
// up in place. The recursion is as deep as the value is nested.
void append_encoded(std::string& out, const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded:
      out += "null";
      return;
    case nlohmann::ordered_json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case nlohmann::ordered_json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case nlohmann::ordered_json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case nlohmann::ordered_json::value_t::number_float:
      out += json_number(value.get<double>());
      return;
    case nlohmann::ordered_json::value_t::string:
      out += json_text_literal(value.get_ref<const std::string&>());
      return;
    case nlohmann::ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        append_encoded(out, item);
      }
      out += ']';
      return;
    }
    case nlohmann::ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += json_text_literal(key);
        out += ": ";
        append_encoded(out, item);
      }
      out += '}';
      return;
    }
    case nlohmann::ordered_json::value_t::binary:
      // Byte arrays have no JSON form; a list of byte values keeps the content.
      append_encoded(out, nlohmann::ordered_json(std::vector<std::uint8_t>(value.get_binary())));
      return;
  }
}

}  // namespace

std::string json_text_literal(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  std::size_t index = 0;
  // The loop ends because next_code_point moves index forward by at least one byte, on malformed
  // input too.
  while (index < utf8.size()) {
    const char32_t code_point = next_code_point(utf8, index);
    switch (code_point) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\b': out += "\\b"; break;
      case U'\f': out += "\\f"; break;
      default:
        if (code_point >= 0x20 && code_point <= 0x7E) {
          out += static_cast<char>(code_point);
        } else if (code_point > 0xFFFF) {
          // Code points above U+FFFF need a surrogate pair. U+1F600 gives offset 0xF600, so the
          // units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
          const char32_t offset = code_point - 0x10000;
          append_unicode_escape(out, 0xD800 + (offset >> 10));
          append_unicode_escape(out, 0xDC00 + (offset & 0x3FF));
        } else {
          append_unicode_escape(out, code_point);
        }
    }
  }
  out += '"';
  return out;
}

std::string json_number(double value) {
  // These are handled first because to_chars would write nan and inf, which are not names a script
  // knows.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so 32
  // are enough.
  std::array<char, 32> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  // to_chars writes no terminating zero, so the end pointer sets the length. Text with an
  // exponent, such as 1e+22, already reads as a fraction and gets no suffix.
  std::string text(buffer.data(), end);
  // A fraction stays recognisable as one: 2.0, not 2.
  if (error == std::errc{} && text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::string encode_json(const nlohmann::ordered_json& value) {
  std::string out;
  append_encoded(out, value);
  return out;
}

std::string encode_page_argument(const PageArgument& argument) {
  // std::visit picks the overload by the type held: a 2 stored as an integer is written 2, while a
  // 2 stored as a double is written 2.0.
  struct Encoder {
    std::string operator()(const std::string& text) const { return json_text_literal(text); }
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(double number) const { return json_number(number); }
    std::string operator()(const nlohmann::ordered_json& map) const { return encode_json(map); }
  };
  return std::visit(Encoder{}, argument);
}

std::string page_call(std::string_view function_name, const std::vector<PageArgument>& arguments) {
  std::string call(function_name);
  call += '(';
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) call += ", ";
    call += encode_page_argument(arguments[i]);
  }
  call += ')';
  return call;
}

std::string page_calls(const std::vector<PageCall>& calls) {
  // The arrow function keeps failed local to this script, so it cannot clash with the page's own
  // names or with another batch.
  std::string script = "(() => {\nconst failed = [];\n";
  for (const auto& call : calls) {
    // Each call has a try of its own; that is what lets the next call run after one has thrown.
    script += "try { " + page_call(call.function_name, call.arguments) + "; } catch (e) { failed.push(String(e)); }\n";
  }
  script += "if (failed.length) throw new Error(failed.join('; '));\n})()";
  return script;
}

}  // namespace vellumor::gui
