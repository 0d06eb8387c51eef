#pragma once
// application/x-www-form-urlencoded, both ways: the authorization address's query and the token
// request's body out, the loopback callback's query in.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumor::services {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Letters, digits and "-._~" stay, a blank becomes "+", every other byte "%XX" (upper case);
// pairs name=value joined with "&", in the given order.
std::string form_encode(const FormFields& fields);
std::string form_encode_component(std::string_view text);

// "+" as a blank, percent escapes decoded as UTF-8 with ill-formed sequences replaced by U+FFFD.
std::string form_decode_component(std::string_view text);

// A query split at "&": pairs without "=" and pairs with an empty value are dropped; a name
// keeps the first value it had.
std::map<std::string, std::string, std::less<>> parse_query(std::string_view query);

}  // namespace vellumor::services
