#include "formats/doc_fib.h"

namespace vellumor::formats::doc {

namespace {

constexpr const char* FIB = "file information block";

// Positions in the list of FcLcb pairs, the same in both layouts up to the piece table.
constexpr std::uint32_t STYLE_SHEET = 1;
constexpr std::uint32_t FOOTNOTE_REFERENCES = 2;
constexpr std::uint32_t FOOTNOTE_TEXTS = 3;
constexpr std::uint32_t COMMENT_REFERENCES = 4;
constexpr std::uint32_t COMMENT_TEXTS = 5;
constexpr std::uint32_t HEADERS = 11;
constexpr std::uint32_t CHARACTER_BINS = 12;
constexpr std::uint32_t PARAGRAPH_BINS = 13;
constexpr std::uint32_t PIECES = 33;
constexpr std::uint32_t SHAPE_ANCHORS = 40;
constexpr std::uint32_t DRAWINGS = 50;
constexpr std::uint32_t COMMENT_OWNERS = 36;
constexpr std::uint32_t ENDNOTE_REFERENCES = 46;
constexpr std::uint32_t ENDNOTE_TEXTS = 47;
constexpr std::uint32_t LISTS = 73;
constexpr std::uint32_t LIST_OVERRIDES = 74;

// Positions of the story lengths in the block of 32-bit values.
constexpr std::uint32_t CCP_TEXT = 3;
constexpr std::uint32_t CCP_FOOTNOTES = 4;
constexpr std::uint32_t CCP_HEADERS = 5;
constexpr std::uint32_t CCP_COMMENTS = 7;
constexpr std::uint32_t CCP_ENDNOTES = 8;

// Word 6 and 95 keep a fixed FIB: the pairs start at 0x58.
Fib read_word6(const Bytes& stream, Fib fib) {
  fib.word97 = false;
  fib.fc_min = stream.u32(0x18, FIB);
  const std::uint32_t ccp_text = stream.u32(0x34, FIB);
  if (ccp_text > 0x7FFFFFFF) throw DocError("not a valid .doc file (negative text length)");
  fib.ccp_text = ccp_text;
  const auto pair = [&](std::uint32_t index) { return FcLcb{stream.u32(0x58 + 8 * index, FIB), stream.u32(0x5C + 8 * index, FIB)}; };
  fib.style_sheet = pair(STYLE_SHEET);
  fib.paragraph_bins = pair(PARAGRAPH_BINS);
  fib.character_bins = pair(CHARACTER_BINS);
  fib.pieces = pair(PIECES);
  return fib;
}

// Word 97 and later: counted blocks of 16-bit values, 32-bit values and FcLcb pairs, each as
// long as the writing version made it.
Fib read_word97(const Bytes& stream, Fib fib) {
  std::uint64_t position = 32;
  const std::uint16_t shorts = stream.u16(position, FIB);
  position += 2 + 2ull * shorts;
  const std::uint16_t longs = stream.u16(position, FIB);
  const std::uint64_t longs_start = position + 2;
  position = longs_start + 4ull * longs;
  const std::uint16_t pairs = stream.u16(position, FIB);
  const std::uint64_t pairs_start = position + 2;
  if (longs < 4) throw DocError("not a valid .doc file (its file information block is cut short)");
  const std::uint32_t ccp_text = stream.u32(longs_start + 4 * CCP_TEXT, FIB);
  if (ccp_text > 0x7FFFFFFF) throw DocError("not a valid .doc file (negative text length)");
  fib.ccp_text = ccp_text;
  // The other stories are no reason to refuse the file: a length that cannot be one is none.
  const auto story_length = [&](std::uint32_t index) -> std::uint32_t {
    if (index >= longs || !stream.holds(longs_start + 4ull * index, 4)) return 0;
    const std::uint32_t length = stream.u32(longs_start + 4ull * index, FIB);
    return length > 0x7FFFFFFF ? 0 : length;
  };
  fib.ccp_footnotes = story_length(CCP_FOOTNOTES);
  fib.ccp_headers = story_length(CCP_HEADERS);
  fib.ccp_comments = story_length(CCP_COMMENTS);
  fib.ccp_endnotes = story_length(CCP_ENDNOTES);
  const auto pair = [&](std::uint32_t index) {
    if (index >= pairs) return FcLcb{};
    return FcLcb{stream.u32(pairs_start + 8ull * index, FIB), stream.u32(pairs_start + 8ull * index + 4, FIB)};
  };
  fib.style_sheet = pair(STYLE_SHEET);
  fib.paragraph_bins = pair(PARAGRAPH_BINS);
  fib.character_bins = pair(CHARACTER_BINS);
  fib.pieces = pair(PIECES);
  fib.shape_anchors = pair(SHAPE_ANCHORS);
  fib.drawings = pair(DRAWINGS);
  // Past the pairs every reader needs, a block cut short leaves the rest unset.
  const auto optional_pair = [&](std::uint32_t index) {
    if (index >= pairs || !stream.holds(pairs_start + 8ull * index, 8)) return FcLcb{};
    return pair(index);
  };
  fib.footnote_references = optional_pair(FOOTNOTE_REFERENCES);
  fib.footnote_texts = optional_pair(FOOTNOTE_TEXTS);
  fib.comment_references = optional_pair(COMMENT_REFERENCES);
  fib.comment_texts = optional_pair(COMMENT_TEXTS);
  fib.comment_owners = optional_pair(COMMENT_OWNERS);
  fib.endnote_references = optional_pair(ENDNOTE_REFERENCES);
  fib.endnote_texts = optional_pair(ENDNOTE_TEXTS);
  fib.headers = optional_pair(HEADERS);
  fib.lists = optional_pair(LISTS);
  fib.list_overrides = optional_pair(LIST_OVERRIDES);
  return fib;
}

}  // namespace

Fib read_fib(const Bytes& stream) {
  if (stream.size() < 32) throw DocError("not a valid .doc file (its WordDocument stream is too short)");
  const std::uint16_t ident = stream.u16(0, FIB);
  if (ident != 0xA5EC && ident != 0xA5DC) throw DocError("not a valid .doc file (no Word file information block)");
  Fib fib;
  fib.nfib = stream.u16(2, FIB);
  fib.lid = stream.u16(6, FIB);
  const std::uint16_t flags = stream.u16(10, FIB);
  fib.complex = (flags & 0x0004) != 0;
  fib.table_1 = (flags & 0x0200) != 0;
  // Encryption (and XOR obfuscation, which is flagged as encryption too) leaves the rest of the
  // block unreadable, so it is looked at first.
  if ((flags & 0x0100) != 0) throw DocError("file is password-protected");
  if (fib.nfib < 101) {
    throw DocError("Word 2.0 document not supported (file format number " + std::to_string(fib.nfib) + ")");
  }
  if (fib.nfib <= 105) return read_word6(stream, fib);
  return read_word97(stream, fib);
}

std::uint16_t code_page_of_language(std::uint16_t lid) {
  switch (lid) {
    case 0x0404:
    case 0x0C04:
    case 0x1404:
      return 950;
    case 0x0804:
    case 0x1004:
      return 936;
    case 0x081A:  // Serbian in Latin letters
    case 0x101A:
    case 0x141A:
      return 1250;
    case 0x0C1A:  // Serbian in Cyrillic letters
    case 0x1C1A:
      return 1251;
    case 0x042C:  // Azeri, Latin
      return 1254;
    case 0x082C:  // Azeri, Cyrillic
    case 0x0843:  // Uzbek, Cyrillic
      return 1251;
    default:
      break;
  }
  switch (lid & 0x3FF) {
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24:
      return 1250;
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x40: case 0x44: case 0x50:
      return 1251;
    case 0x08:
      return 1253;
    case 0x1F: case 0x2C: case 0x43:
      return 1254;
    case 0x0D:
      return 1255;
    case 0x01: case 0x20: case 0x29:
      return 1256;
    case 0x25: case 0x26: case 0x27:
      return 1257;
    case 0x2A:
      return 1258;
    case 0x1E:
      return 874;
    case 0x11:
      return 932;
    case 0x12:
      return 949;
    default:
      return 1252;
  }
}

const char* early_word_version(const std::uint8_t* bytes, std::size_t size) {
  if (size < 4) return "";
  const auto ident = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  if (ident == 0xA59B || ident == 0xA59C) return "Word 1.0";
  if (ident == 0xA5DB) return "Word 2.0";
  if ((ident == 0xBE31 || ident == 0xBE32) && bytes[2] == 0 && bytes[3] == 0xAB) return "Word for DOS";
  if (ident == 0x37FE) return "Word for the Macintosh";
  return "";
}

}  // namespace vellumor::formats::doc
