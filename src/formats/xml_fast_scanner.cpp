/*
 * Scans XML that arrives in pieces and reports elements and text to a handler, giving up on
 * whatever lies outside the common subset it knows. Each piece goes into one buffer through space
 * and filled, and scan then alternates between the text up to the next '<' and the tag there.
 * position_ marks what has been consumed; a token cut off by the end of a piece stays unread and
 * is scanned again when more arrives. Text waits in pending_view_ or pending_text_ until a tag
 * delivers it. Giving up is final, and finish tells whether a complete document was read.
 */
#include "formats/xml_fast_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/unicode_text.h"

namespace vellumor::formats::xml {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ASCII name characters only; a name with any other gives the document to expat.
constexpr std::array<std::uint8_t, 256> kNameByte = [] {
  std::array<std::uint8_t, 256> kinds{};  // 1: may start a name, 2: may only continue one
  for (int c = 'a'; c <= 'z'; ++c) kinds[static_cast<std::size_t>(c)] = 1;
  for (int c = 'A'; c <= 'Z'; ++c) kinds[static_cast<std::size_t>(c)] = 1;
  kinds['_'] = kinds[':'] = 1;
  for (int c = '0'; c <= '9'; ++c) kinds[static_cast<std::size_t>(c)] = 2;
  kinds['-'] = kinds['.'] = 2;
  return kinds;
}();

// The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative index.
inline bool is_name_start(char c) { return kNameByte[static_cast<unsigned char>(c)] == 1; }
inline bool is_name_char(char c) { return kNameByte[static_cast<unsigned char>(c)] != 0; }

// Names are short: a loop is quicker than a call to memchr.
std::string_view strip_prefix(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':') return name.substr(i + 1);
  }
  return name;
}

bool is_namespace_declaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

// Bytes that text and attribute values carry over unchanged: printable ASCII other than the
// markup characters. Everything else goes the careful way.
constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = true;
  // ']' is held back because text may not contain "]]>"; decode looks at what follows it.
  plain['&'] = plain['<'] = plain[']'] = false;
  return plain;
}();

bool is_plain(unsigned char c) { return kPlainByte[c]; }

// The first c at or after from, or end. Most searches here end within a few bytes, where a loop
// beats a call to memchr.
const char* find_byte(const char* from, const char* end, char c) {
  // Measured, not added: from may be the null pointer of a buffer that holds nothing yet.
  for (const char* stop = end - from > 16 ? from + 16 : end; from < stop; ++from) {
    if (*from == c) return from;
  }
  // Past the first 16 bytes memchr takes over. The guard keeps it from being called on an empty,
  // possibly null range.
  const void* found = from < end ? std::memchr(from, c, static_cast<std::size_t>(end - from)) : nullptr;
  return found ? static_cast<const char*>(found) : end;
}

// Characters XML allows, as code points.
bool is_xml_char(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 sequence of an XML character at text[i], or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The size check makes a sequence cut off at the end of the text count as malformed.
  const auto continuation = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
  const unsigned char lead = byte(i);
  // C0 and C1 are no valid leads, as they could only spell ASCII in two bytes; a stray
  // continuation byte also falls through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(i + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(i + 1) || !continuation(i + 2)) return 0;
    const unsigned char second = byte(i + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
    if (lead == 0xED && second > 0x9F) return 0;   // surrogates
    if (lead == 0xEF && second == 0xBF && byte(i + 2) >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
    const unsigned char second = byte(i + 1);
    if (lead == 0xF0 && second < 0x90) return 0;  // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

// The character an entity or character reference stands for (text holds what lies between '&'
// and ';'), or false for anything but the predefined entities and a reference to an XML character.
bool reference(std::string_view name, std::string& out) {
  if (name == "lt") {
    out += '<';
  } else if (name == "gt") {
    out += '>';
  } else if (name == "amp") {
    out += '&';
  } else if (name == "quot") {
    out += '"';
  } else if (name == "apos") {
    out += '\'';
  } else {
    if (name.size() < 2 || name[0] != '#') return false;
    // Only a lower-case x marks a hexadecimal reference; with "#X41" the X fails as a digit.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits, leading zeros included, fit 32 bits in either base, so value cannot wrap.
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t value = 0;
    for (const char c : digits) {
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      // "#x41" gives 4 * 16 + 1 = 65, the letter A.
      value = value * (hex ? 16 : 10) + digit;
    }
    // Refuses references such as "#0" or a surrogate; out has not been touched by then.
    if (!is_xml_char(value)) return false;
    vellumor::text::append_utf8(out, value);
  }
  return true;
}

// "<?xml version="1.0" encoding="UTF-8" standalone="yes"?>", in that order, each but the version
// optional; anything else is left to expat. decl holds what lies between "<?xml" and "?>".
bool plain_declaration(std::string_view decl) {
  std::size_t i = 0;
  enum class Found { absent, plain, odd };
  const auto pseudo_attribute = [&](std::string_view name, std::string_view& value) {
    std::size_t k = i;
    while (k < decl.size() && is_space(decl[k])) ++k;
    // White space must come before the name. On absent, i stays where it was, so the next name is
    // tried at the same spot.
    if (k == i || decl.substr(k, name.size()) != name) return Found::absent;
    k += name.size();
    while (k < decl.size() && is_space(decl[k])) ++k;
    if (k >= decl.size() || decl[k] != '=') return Found::odd;
    ++k;
    while (k < decl.size() && is_space(decl[k])) ++k;
    if (k >= decl.size() || (decl[k] != '"' && decl[k] != '\'')) return Found::odd;
    const char quote = decl[k++];
    const auto close = decl.find(quote, k);
    if (close == std::string_view::npos) return Found::odd;
    value = decl.substr(k, close - k);
    // Only a complete pseudo-attribute moves the shared cursor.
    i = close + 1;
    return Found::plain;
  };
  std::string_view version;
  std::string_view encoding;
  std::string_view standalone;
  if (pseudo_attribute("version", version) != Found::plain || version != "1.0") return false;
  switch (pseudo_attribute("encoding", encoding)) {
    case Found::odd:
      return false;
    case Found::plain:
      // The length is checked first so that the loop can index both strings; the comparison
      // ignores ASCII case.
      if (encoding.size() != 5) return false;
      for (std::size_t k = 0; k < 5; ++k) {
        const char c = encoding[k];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != "utf-8"[k]) return false;
      }
      break;
    case Found::absent:
      break;
  }
  switch (pseudo_attribute("standalone", standalone)) {
    case Found::odd:
      return false;
    case Found::plain:
      if (standalone != "yes" && standalone != "no") return false;
      break;
    case Found::absent:
      break;
  }
  while (i < decl.size() && is_space(decl[i])) ++i;
  // Leftovers fail here. With standalone before encoding, encoding is found absent, standalone is
  // read, and the rest stays unread.
  return i == decl.size();
}

}  // namespace

// Copies a piece into the room that space provides, then has filled count and scan it.
bool FastScanner::feed(const char* data, std::size_t size) {
  std::memcpy(space(size), data, size);
  return filled(size);
}

// Returns room for size more bytes behind the unread ones. The buffer may move or be replaced, so
// earlier views into it no longer hold.
char* FastScanner::space(std::size_t size) {
  // What has been read goes; the unread rest (at most part of a token, or a long text) moves to
  // the front, so the buffer stays near one piece.
  if (position_ > 0) {
    // pending_view_ points into the bytes about to be overwritten, so its text is copied out
    // first.
    keep_pending_text();
    std::memmove(buffer_.get(), buffer_.get() + position_, size_ - position_);
    size_ -= position_;
    // searched_ is never below position_, so this cannot wrap.
    searched_ -= position_;
    position_ = 0;
  }
  if (capacity_ - size_ < size) {
    // At least doubling keeps the total copying in proportion to the input, even when a long token
    // arrives in many small pieces.
    capacity_ = std::max(capacity_ * 2, size_ + size);
    auto larger = std::make_unique_for_overwrite<char[]>(capacity_);
    if (size_ > 0) std::memcpy(larger.get(), buffer_.get(), size_);
    // This has to come before the assignment, which frees the buffer that pending_view_ points
    // into.
    keep_pending_text();
    buffer_ = std::move(larger);
  }
  return buffer_.get() + size_;
}

bool FastScanner::filled(std::size_t count) {
  // Once given up, further input is neither counted nor scanned.
  if (gave_up_) return false;
  size_ += count;
  if (!scan(false)) gave_up_ = true;
  return !gave_up_;
}

void FastScanner::keep_pending_text() {
  if (pending_view_.empty()) return;
  // The view is older than anything still to be added, and pending_text_ is empty while a view is
  // set, so appending keeps the order.
  pending_text_.append(pending_view_);
  pending_view_ = {};
}

bool FastScanner::finish() {
  // With no more input to come, an unfinished token makes scan return false.
  if (gave_up_ || !scan(true)) {
    gave_up_ = true;
    return false;
  }
  // Input without a root element never leaves the prolog, and one that ends early still has open
  // elements; both fail here.
  return stage_ == Stage::epilog && open_elements_.empty();
}

// False means give up. True means that everything usable has been read, perhaps up to a token that
// needs more input; with last set, such a token is a failure.
bool FastScanner::scan(bool last) {
  while (true) {
    // at is a working cursor: position_ follows it only when a token is complete, so an unfinished
    // one is retried from its start.
    std::size_t at = position_;
    if (stage_ == Stage::start) {
      const Step step = xml_declaration(at, last);
      if (step == Step::more) return !last;
      if (step == Step::give_up) return false;
      position_ = searched_ = at;
      stage_ = Stage::prolog;
    }
    const char* base = buffer_.get();
    // The search resumes where the last one ended, so a long text spread over many pieces is not
    // searched from its beginning each time.
    const std::size_t from = std::max(searched_, position_);
    const std::size_t less_than = static_cast<std::size_t>(find_byte(base + from, base + size_, '<') - base);
    const bool found = less_than < size_;
    const std::string_view text(base + position_, less_than - position_);
    if (stage_ == Stage::content) {
      // Text is left alone until its end is in sight, so that no entity, UTF-8 sequence or "\r\n"
      // pair is decoded in halves.
      if (!found && !last) {
        searched_ = size_;
        return true;
      }
      std::size_t plain = 0;
      while (plain < text.size() && is_plain(static_cast<unsigned char>(text[plain]))) ++plain;
      // Plain text with nothing pending is passed on as a view, without a copy. In "ab<!--x-->cd"
      // the view "ab" is already pending, so both parts are joined in pending_text_ and arrive as
      // one "abcd".
      if (plain == text.size() && pending_view_.empty() && pending_text_.empty()) {
        pending_view_ = text;
      } else {
        keep_pending_text();
        if (!decode(text, false, pending_text_)) return false;
      }
    } else {
      for (const char c : text) {
        if (!is_space(c)) return false;  // text outside the root element
      }
    }
    // The text is consumed even if the tag behind it is incomplete; it stays pending, so the retry
    // starts at the '<'.
    position_ = searched_ = less_than;
    if (!found) return true;  // all read (a document that ended early is caught by finish)

    at = less_than;
    const Step step = tag(at, last);
    if (step == Step::give_up) return false;
    if (step == Step::more) return !last;
    position_ = searched_ = at;
  }
}

FastScanner::Step FastScanner::xml_declaration(std::size_t& at, bool last) {
  std::string_view rest = buffer().substr(at);
  // Six bytes are what it takes to tell "<?xml" and its following space from anything else. A
  // shorter document is judged as it stands.
  if (rest.size() < 6 && !last) return Step::more;
  if (rest.starts_with("\xEF\xBB\xBF")) {
    at += 3;
    rest.remove_prefix(3);
    // The byte-order mark used up three bytes, so the six must be there again.
    if (rest.size() < 6 && !last) return Step::more;
  }
  // The declaration is optional; at is now past any byte-order mark.
  if (!rest.starts_with("<?")) return Step::done;
  if (!rest.starts_with("<?xml") || rest.size() < 6 || !is_space(rest[5])) return Step::give_up;
  const auto close = rest.find("?>");
  if (close == std::string_view::npos) return last ? Step::give_up : Step::more;
  // The slice keeps the space after "<?xml", which plain_declaration requires before version.
  if (!plain_declaration(rest.substr(5, close - 5))) return Step::give_up;
  at += close + 2;
  return Step::done;
}

// Expects at on a '<'. The tag is read to its end before any event goes out, so returning more
// part-way causes no event to be sent twice.
FastScanner::Step FastScanner::tag(std::size_t& at, bool last) {
  const std::string_view buffer = this->buffer();
  std::size_t i = at + 1;
  if (i >= buffer.size()) return Step::more;
  if (buffer[i] == '/') {
    at = i + 1;
    return end_tag(at, last);
  }
  if (buffer[i] == '!') return comment(at);
  // Processing instructions give up here, as does a second root element.
  if (!is_name_start(buffer[i]) || stage_ == Stage::epilog) return Step::give_up;
  const std::size_t name_start = i;
  while (i < buffer.size() && is_name_char(buffer[i])) ++i;
  const std::string_view name = buffer.substr(name_start, i - name_start);

  raw_attributes_.clear();
  bool empty = false;
  while (true) {
    const std::size_t before_space = i;
    while (i < buffer.size() && is_space(buffer[i])) ++i;
    if (i >= buffer.size()) return Step::more;
    if (buffer[i] == '>') {
      ++i;
      break;
    }
    if (buffer[i] == '/') {
      if (i + 1 >= buffer.size()) return Step::more;
      if (buffer[i + 1] != '>') return Step::give_up;
      i += 2;
      empty = true;
      break;
    }
    // Attributes must be set apart by white space: a="1"b="2" gives up at the b.
    if (i == before_space || !is_name_start(buffer[i])) return Step::give_up;
    const std::size_t attribute_start = i;
    while (i < buffer.size() && is_name_char(buffer[i])) ++i;
    const std::string_view attribute = buffer.substr(attribute_start, i - attribute_start);
    while (i < buffer.size() && is_space(buffer[i])) ++i;
    if (i >= buffer.size()) return Step::more;
    if (buffer[i] != '=') return Step::give_up;
    ++i;
    while (i < buffer.size() && is_space(buffer[i])) ++i;
    if (i >= buffer.size()) return Step::more;
    const char quote = buffer[i];
    if (quote != '"' && quote != '\'') return Step::give_up;
    ++i;
    // Only the same quote ends the value, so a '>' or the other kind of quote inside it does no
    // harm.
    const std::size_t close = static_cast<std::size_t>(find_byte(buffer.data() + i, buffer.data() + buffer.size(), quote) - buffer.data());
    if (close >= buffer.size()) return Step::more;
    const std::string_view value = buffer.substr(i, close - i);
    i = close + 1;
    bool plain = true;
    for (const char c : value) {
      // "]]>" is forbidden in text only, so here ']' counts as plain.
      if (!is_plain(static_cast<unsigned char>(c)) && c != ']') {
        plain = false;
        break;
      }
    }
    for (const auto& earlier : raw_attributes_) {
      if (earlier.name == attribute) return Step::give_up;  // a repeated attribute is malformed
    }
    raw_attributes_.push_back({attribute, value, plain});
  }
  (void)last;

  // Sized before the loop because attributes_ holds views into these strings; growing the
  // container midway could move them. It never shrinks, so the strings can be reused for later
  // tags.
  if (decoded_values_.size() < raw_attributes_.size()) decoded_values_.resize(raw_attributes_.size());
  attributes_.clear();
  for (std::size_t k = 0; k < raw_attributes_.size(); ++k) {
    const RawAttribute& raw = raw_attributes_[k];
    std::string_view value = raw.value;
    if (!raw.plain) {
      decoded_values_[k].clear();
      // Namespace declarations are decoded too, although they are dropped below, so a malformed
      // value in one still makes the scanner give up.
      if (!decode(raw.value, true, decoded_values_[k])) return Step::give_up;
      value = decoded_values_[k];
    }
    if (!is_namespace_declaration(raw.name)) attributes_.emplace_back(strip_prefix(raw.name), value);
  }

  stage_ = Stage::content;
  // Text before the tag goes out first to keep document order. It comes after the last possible
  // give_up, so a refused tag sends nothing.
  deliver_text();
  const std::string_view local = strip_prefix(name);
  ++element_events_;
  // The attribute views point into buffer_ or decoded_values_, both of which are reused, so a
  // handler must copy what it wants to keep.
  handler_.start_element(local, attributes_);
  if (empty) {
    ++element_events_;
    handler_.end_element(local);
    // The root itself was an empty tag, so the content is already over.
    if (open_elements_.empty()) stage_ = Stage::epilog;
  } else {
    // Kept with its prefix, because end_tag compares the full names.
    open_elements_.emplace_back(name);
  }
  at = i;
  return Step::done;
}

FastScanner::Step FastScanner::comment(std::size_t& at) {
  const std::string_view buffer = this->buffer();
  if (buffer.size() - at < 4) return Step::more;
  if (buffer.substr(at, 4) != "<!--") return Step::give_up;  // CDATA, DOCTYPE
  const auto close = buffer.find("--", at + 4);
  // The character behind "--" decides the outcome, so it must have arrived as well.
  if (close == std::string_view::npos || close + 2 >= buffer.size()) return Step::more;
  if (buffer[close + 2] != '>') return Step::give_up;  // "--" inside a comment
  // Only checked, never delivered: a comment gives no event.
  comment_text_.clear();
  // The attribute mode lets "]]>" pass, which a comment may contain. A '<' or bare '&' still makes
  // decode fail, so such a comment gives up.
  if (!decode(buffer.substr(at + 4, close - at - 4), true, comment_text_)) return Step::give_up;
  at = close + 3;
  return Step::done;
}

// Expects at just behind the "</".
FastScanner::Step FastScanner::end_tag(std::size_t& at, bool) {
  const std::string_view buffer = this->buffer();
  std::size_t i = at;
  if (i >= buffer.size()) return Step::more;
  if (!is_name_start(buffer[i])) return Step::give_up;
  while (i < buffer.size() && is_name_char(buffer[i])) ++i;
  const std::string_view name = buffer.substr(at, i - at);
  while (i < buffer.size() && is_space(buffer[i])) ++i;
  if (i >= buffer.size()) return Step::more;
  // The empty test must come before back(). It also catches an end tag before or after the root
  // element.
  if (buffer[i] != '>' || open_elements_.empty() || open_elements_.back() != name) return Step::give_up;
  deliver_text();
  ++element_events_;
  handler_.end_element(strip_prefix(name));
  open_elements_.pop_back();
  if (open_elements_.empty()) stage_ = Stage::epilog;
  at = i + 1;
  return Step::done;
}

// Appends raw to out with references resolved and line ends normalised. On false, out may hold
// part of the result, so callers give up rather than use it.
bool FastScanner::decode(std::string_view raw, bool attribute, std::string& out) const {
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t run = i;
    while (run < raw.size() && is_plain(static_cast<unsigned char>(raw[run]))) ++run;
    out.append(raw.data() + i, run - i);
    i = run;
    if (i >= raw.size()) break;
    const char c = raw[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '&') {
      const auto semicolon = raw.find(';', i + 1);
      // The longest reference accepted, "&#x" with eight digits, puts the semicolon 11 places on,
      // so this limit costs nothing valid.
      if (semicolon == std::string_view::npos || semicolon - i > 12) return false;
      // A referenced line feed is added as it is, even in an attribute value where a literal one
      // turns into a space.
      if (!reference(raw.substr(i + 1, semicolon - i - 1), out)) return false;
      i = semicolon + 1;
    } else if (c == ']') {
      if (!attribute && raw.substr(i, 3) == "]]>") return false;
      out += c;
      ++i;
    } else if (c == '\r') {
      // Line ends arrive as a line feed; in an attribute value every line end or tab is a space.
      out += attribute ? ' ' : '\n';
      // "\r\n" counts as one line end: "a\r\nb" has a single line feed in text and a single space
      // in an attribute.
      i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
    } else if (c == '\n' || c == '\t') {
      out += attribute ? ' ' : c;
      ++i;
    } else if (byte >= 0x80) {
      const std::size_t length = utf8_sequence(raw, i);
      if (length == 0) return false;
      out.append(raw.data() + i, length);
      i += length;
    } else {
      return false;  // '<' in a value, a control character
    }
  }
  return true;
}

void FastScanner::deliver_text() {
  // At most one of the two holds text, and with neither set the handler is not called.
  if (!pending_view_.empty()) {
    handler_.text(pending_view_);
    pending_view_ = {};
  } else if (!pending_text_.empty()) {
    handler_.text(pending_text_);
    pending_text_.clear();
  }
}

}  // namespace vellumor::formats::xml
