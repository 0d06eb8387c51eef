/*
 * Encodes name and value pairs for a query or form body and reads a query back. Both directions
 * treat the names and values one by one, so an "&" or "=" inside a value travels escaped and is
 * never taken for a separator.
 */
#include "services/form_encoding.h"

#include "core/percent_encoding.h"
#include "services/utf8.h"

namespace vellumor::services {

std::string form_encode_component(std::string_view text) { return percent_encode(text, {}, '+'); }

std::string form_encode(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += form_encode_component(name);
    out += '=';
    out += form_encode_component(value);
  }
  return out;
}

std::string form_decode_component(std::string_view text) {
  return replace_invalid_utf8(percent_decode(text, true));
}

std::map<std::string, std::string, std::less<>> parse_query(std::string_view query) {
  std::map<std::string, std::string, std::less<>> fields;
  std::size_t start = 0;
  // With <= an empty query makes one pass, whose pair has no "=" and is dropped.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    // The first "=" divides the pair: "a=b=c" gives "a" the value "b=c".
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && equals + 1 < pair.size()) {
      fields.try_emplace(form_decode_component(pair.substr(0, equals)), form_decode_component(pair.substr(equals + 1)));
    }
    start = end + 1;
  }
  return fields;
}

}  // namespace vellumor::services
