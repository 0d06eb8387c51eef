#include "core/markdown.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace vellumor::markdown {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && (is_space(text.front()) || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (is_space(text.back()) || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// White space as the emphasis rules count it, a no-break space among it: a delimiter next to any
// of it opens or closes nothing, so emphasis is drawn in to the text within.
constexpr std::string_view kUnicodeSpaces[] = {"\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                               "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
                                               "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                               "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// Punctuation as the emphasis rules count it: ASCII punctuation and Unicode's P categories. A
// delimiter between punctuation on its inside and a letter on its outside opens or closes nothing
// ("**foo.**bar" stays as it is), and what stands outside is not known while a run is written.
std::size_t leading_punctuation(std::string_view text) {
  std::int32_t at = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, static_cast<std::int32_t>(text.size()), c);
  constexpr std::string_view kAsciiPunctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  const bool punctuation = c < 0x80 ? c >= 0 && kAsciiPunctuation.find(static_cast<char>(c)) != std::string_view::npos
                                    : static_cast<bool>(u_ispunct(c));
  return punctuation ? static_cast<std::size_t>(at) : 0;
}

std::size_t trailing_punctuation(std::string_view text) {
  // The last character starts at most three continuation bytes before the end.
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const std::size_t length = leading_punctuation(text.substr(start));
  return start + length == text.size() ? length : 0;
}

// The part of a run the delimiters go around: white space and punctuation at either end stay
// outside them, where no neighbour can undo them.
std::string_view emphasis_core(std::string_view text) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    text = trim(text);
    for (const std::string_view space : kUnicodeSpaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
    if (text.empty()) break;
    if (const std::size_t lead = leading_punctuation(text); lead > 0) {
      text.remove_prefix(lead);
      trimmed = true;
    }
    if (text.empty()) break;
    if (const std::size_t tail = trailing_punctuation(text); tail > 0) {
      text.remove_suffix(tail);
      trimmed = true;
    }
  }
  return text;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    lines.push_back(text.substr(0, end));
  }
  lines.push_back(text);
  return lines;
}

// A line of inline Markdown that must not open a block of its own: no indented code, heading,
// quote, list item or setext underline. Leading and trailing white space goes, since Markdown
// would read it as structure or drop it anyway.
std::string line_start_escaped(std::string_view line) {
  line = trim_line(line);
  std::string out;
  if (line.empty()) return out;
  const char first = line.front();
  if (first == '#' || first == '>' || first == '-' || first == '+' || first == '=') {
    out += '\\';
  } else if (first >= '0' && first <= '9') {
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits <= 9 && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) {
      out.append(line.substr(0, digits));
      out += '\\';
      line.remove_prefix(digits);
    }
  }
  out.append(line);
  return out;
}

// The lines of a paragraph joined by hard breaks, each made safe at its start. Blank lines are
// dropped: they would end the paragraph.
std::string hard_broken(std::string_view inline_markdown, std::string_view continuation_indent) {
  std::string out;
  for (const std::string_view line : lines_of(inline_markdown)) {
    std::string safe = line_start_escaped(line);
    if (safe.empty()) continue;
    if (!out.empty()) {
      out += "\\\n";
      out.append(continuation_indent);
    }
    out += safe;
  }
  return out;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_alphanumeric(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
}

bool starts_without_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if ((text[i] | 0x20) != prefix[i]) return false;
  }
  return true;
}

// GitHub's renderer turns a web address in text into a link by reading the text as it stands,
// backslashes included, so an escaped address ("a\_b") would show its escapes and lead elsewhere.
// An address made only of characters that mean nothing to Markdown where they stand goes out as
// it is: the length of such an address at the start of text, or 0. Its end is found as the
// renderer finds it (white space or '<'; trailing punctuation and unmatched ')' left out), and an
// underscore counts only between letters or digits, where it can never mark emphasis even if the
// address is not taken for a link.
std::size_t plain_address_length(std::string_view text) {
  std::size_t scheme = 0;
  for (const std::string_view prefix : {"http://", "https://", "ftp://", "www."}) {
    if (starts_without_case(text, prefix)) scheme = prefix.size();
  }
  if (scheme == 0) return 0;
  std::size_t end = scheme;
  while (end < text.size() && !is_space(text[end]) && text[end] != '\n' && text[end] != '<') ++end;
  for (;;) {
    if (end <= scheme) return 0;
    const char last = text[end - 1];
    if (std::string_view("?!.,:*_~'\"").find(last) != std::string_view::npos) {
      --end;
    } else if (last == ')') {
      const auto opened = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '(');
      const auto closed = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), ')');
      if (closed <= opened) break;
      --end;
    } else {
      break;
    }
  }
  for (std::size_t i = scheme; i < end; ++i) {
    const char c = text[i];
    if (is_alphanumeric(c) || std::string_view("/:.-?=%#+,;@!$'()").find(c) != std::string_view::npos) continue;
    if (c == '_' && i > 0 && i + 1 < end && is_alphanumeric(text[i - 1]) && is_alphanumeric(text[i + 1])) continue;
    return 0;
  }
  return end;
}

}  // namespace

std::string_view trim_line(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool token_start = i == 0 || is_space(text[i - 1]) || text[i - 1] == '\n' || text[i - 1] == '(';
    if (const std::size_t link = token_start ? plain_address_length(text.substr(i)) : 0; link > 0) {
      out.append(text.substr(i, link));
      i += link - 1;
      continue;
    }
    const char c = text[i];
    switch (c) {
      case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '&': case '|': case '~':
        out += '\\';
        break;
      case '!':
        if (i + 1 < text.size() && text[i + 1] == '[') out += '\\';
        break;
      default: break;
    }
    out += c;
  }
  return out;
}

std::string destination(std::string_view target) {
  std::string plain;
  bool bracket = false;
  for (const char c : target) {
    if (c == '\n' || c == '\r') continue;
    if (c == ' ' || c == '(' || c == ')' || c == '\t') bracket = true;
    if (c == '<' || c == '>' || c == '\\') plain += '\\';
    plain += c;
  }
  return bracket ? "<" + plain + ">" : plain;
}

void Inline::text(std::string_view text, Emphasis emphasis) {
  if (text.empty()) return;
  if (!(emphasis == run_emphasis_)) {
    close_run();
    run_emphasis_ = emphasis;
  }
  run_.append(text);
}

void Inline::markup(std::string_view markdown) {
  close_run();
  done_.append(markdown);
}

void Inline::link(std::string_view text, std::string_view target) {
  std::string label;
  for (const char c : text) label += c == '\n' ? ' ' : c;
  const std::string_view shown = trim(label);
  if (shown.empty()) return;
  if (target.empty()) {
    this->text(shown, run_emphasis_);
    return;
  }
  close_run();
  done_ += "[" + escape(shown) + "](" + destination(target) + ")";
}

void Inline::line_break() { text("\n", run_emphasis_); }

std::string Inline::take() {
  close_run();
  std::string out = std::move(done_);
  done_.clear();
  return out;
}

// Emphasis stays within a line, with its delimiters hard against the text it marks.
void Inline::close_run() {
  if (run_.empty()) return;
  const std::string delimiter = std::string(run_emphasis_.bold ? "**" : "") + (run_emphasis_.italic ? "*" : "");
  for (const std::string_view segment : lines_of(run_)) {
    if (segment.data() != run_.data()) done_ += '\n';
    const std::string_view core = emphasis_core(segment);
    if (delimiter.empty() || core.empty()) {
      done_ += escape(segment);
      continue;
    }
    const std::size_t lead = static_cast<std::size_t>(core.data() - segment.data());
    done_ += escape(segment.substr(0, lead));
    done_ += delimiter + escape(core) + delimiter;
    done_ += escape(segment.substr(lead + core.size()));
  }
  run_.clear();
}

void Blocks::start_block(bool list_item) {
  if (!out_.empty()) out_ += list_item && in_list_ ? "\n" : "\n\n";
  in_list_ = list_item;
  if (!list_item) list_.clear();
}

void Blocks::heading(int level, std::string_view inline_markdown) {
  std::string text;
  for (const char c : trim(inline_markdown)) text += c == '\n' ? ' ' : c;
  if (text.empty()) return;
  // A closing run of '#' would be read as the heading's end.
  if (text.back() == '#') text.insert(text.size() - 1, "\\");
  start_block(false);
  out_ += std::string(static_cast<std::size_t>(std::clamp(level, 1, 6)), '#') + " " + text;
}

void Blocks::paragraph(std::string_view inline_markdown) {
  const std::string text = hard_broken(inline_markdown, "");
  if (text.empty()) return;
  start_block(false);
  out_ += text;
}

void Blocks::list_item(int level, bool ordered, std::string_view inline_markdown) {
  if (!in_list_) list_.clear();
  std::size_t depth = std::min(static_cast<std::size_t>(std::max(level, 0)), list_.size());
  if (depth < list_.size() && list_[depth].ordered != ordered) list_.resize(depth);
  list_.resize(std::min(list_.size(), depth + 1));
  const std::size_t indent = depth == 0 ? 0 : list_[depth - 1].indent;
  if (depth == list_.size()) list_.push_back({ordered, 0, 0});
  ListLevel& at = list_[depth];
  const std::string marker = ordered ? std::to_string(++at.number) + "." : "-";
  at.indent = indent + marker.size() + 1;
  const std::string text = hard_broken(inline_markdown, std::string(at.indent, ' '));
  start_block(true);
  out_ += std::string(indent, ' ') + marker + " " + text;
}

std::string table_cell(std::string_view inline_markdown) {
  std::string out;
  bool first = true;
  for (std::string_view line : lines_of(trim(inline_markdown))) {
    line = trim_line(line);
    if (line.empty()) continue;
    if (!first) out += "<br>";
    first = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Even a link's target: the row is split at pipes before anything else is read.
      if (line[i] == '|' && (i == 0 || line[i - 1] != '\\')) out += '\\';
      out += line[i];
    }
  }
  return out;
}

void Blocks::table(const std::vector<std::vector<std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  if (width == 0) return;
  start_block(false);
  auto write_row = [&](const std::vector<std::string>& row) {
    out_ += "|";
    for (std::size_t i = 0; i < width; ++i) {
      const std::string cell = i < row.size() ? table_cell(row[i]) : std::string();
      out_ += cell.empty() ? " |" : " " + cell + " |";
    }
  };
  write_row(rows.front());
  out_ += "\n|";
  for (std::size_t i = 0; i < width; ++i) out_ += " --- |";
  for (std::size_t r = 1; r < rows.size(); ++r) {
    out_ += "\n";
    write_row(rows[r]);
  }
}

void Blocks::quote(std::string_view inline_markdown) {
  std::string text;
  for (const std::string_view line : lines_of(inline_markdown)) {
    const std::string safe = line_start_escaped(line);
    if (safe.empty()) continue;
    if (!text.empty()) text += "\\\n";
    text += "> " + safe;
  }
  if (text.empty()) return;
  start_block(false);
  out_ += text;
}

void Blocks::raw(std::string_view markdown) {
  const std::string_view text = trim(markdown);
  if (text.empty()) return;
  start_block(false);
  out_.append(text);
}

std::string Blocks::take() {
  std::string out = std::move(out_);
  out_.clear();
  list_.clear();
  in_list_ = false;
  if (!out.empty()) out += '\n';
  return out;
}

void join_line(std::string& paragraph, std::string_view line) {
  line = trim_line(line);
  if (line.empty()) return;
  if (paragraph.empty()) {
    paragraph.append(line);
    return;
  }
  static constexpr std::string_view kSoftHyphen = "\xC2\xAD";
  if (paragraph.ends_with(kSoftHyphen)) {
    paragraph.resize(paragraph.size() - kSoftHyphen.size());
    paragraph.append(line);
    return;
  }
  // A hyphen right after a letter ends a line inside a word: the word goes on without it when
  // the line after starts in lower case ("para-" "graph"), with it otherwise ("Jean-" "Luc").
  const std::size_t size = paragraph.size();
  const bool inside_word = size >= 2 && paragraph[size - 1] == '-' &&
                           (is_ascii_letter(paragraph[size - 2]) || static_cast<unsigned char>(paragraph[size - 2]) >= 0x80);
  if (inside_word && line.front() >= 'a' && line.front() <= 'z') {
    paragraph.pop_back();
  } else if (!inside_word) {
    paragraph += ' ';
  }
  paragraph.append(line);
}

std::string text_paragraphs(std::string_view text) {
  Blocks blocks;
  std::string paragraph;
  auto flush = [&] {
    blocks.paragraph(escape(paragraph));
    paragraph.clear();
  };
  for (std::size_t end; !text.empty(); text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1)) {
    end = text.find('\n');
    const std::string_view line = trim_line(text.substr(0, end));
    if (line.empty()) {
      flush();
    } else {
      join_line(paragraph, line);
    }
  }
  flush();
  return blocks.take();
}

}  // namespace vellumor::markdown
