#include "formats/word_fields.h"

#include <vector>

namespace vellumor::formats {

namespace {

struct Token {
  std::string text;
  bool is_switch = false;
};

// The code's words: a quoted argument is one word whatever it holds, its doubled backslashes
// and escaped quotes read as one character.
std::vector<Token> tokens(std::string_view code) {
  std::vector<Token> found;
  std::size_t i = 0;
  while (i < code.size()) {
    if (code[i] == ' ' || code[i] == '\t' || code[i] == '\n') {
      ++i;
      continue;
    }
    Token token;
    if (code[i] == '"') {
      for (++i; i < code.size() && code[i] != '"'; ++i) {
        if (code[i] == '\\' && i + 1 < code.size() && (code[i + 1] == '\\' || code[i + 1] == '"')) ++i;
        token.text.push_back(code[i]);
      }
      ++i;
    } else {
      token.is_switch = code[i] == '\\';
      for (; i < code.size() && code[i] != ' ' && code[i] != '\t' && code[i] != '\n' && code[i] != '"'; ++i) {
        token.text.push_back(code[i]);
      }
    }
    found.push_back(std::move(token));
  }
  return found;
}

bool is_hyperlink(const std::string& word) {
  constexpr std::string_view NAME = "HYPERLINK";
  if (word.size() != NAME.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char upper = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
    if (upper != NAME[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> hyperlink_target(std::string_view code) {
  const std::vector<Token> words = tokens(code);
  if (words.empty() || words[0].is_switch || !is_hyperlink(words[0].text)) return std::nullopt;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].is_switch) {
      // These take an argument: the place in the document, the tip, the frame.
      const std::string& name = words[i].text;
      if (name == "\\l" || name == "\\o" || name == "\\t") ++i;
      continue;
    }
    return words[i].text;
  }
  return std::string();
}

}  // namespace vellumor::formats
