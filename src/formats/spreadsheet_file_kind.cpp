/*
 * Judges a spreadsheet file by its content and explains a mismatch with its name. The file sniffer
 * reads the first bytes and leaves the decision to the byte sniffer, which tries binary signatures
 * before it considers markup or text. wrong_kind_reason turns the resulting kind into a message,
 * while workbook_content_extension maps it to a reader's extension. Only a compound file needs
 * more than its first bytes there, because other documents use that container too.
 */
#include "formats/spreadsheet_file_kind.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "formats/compound_file.h"
#include "formats/spreadsheet_source.h"
#include "formats/xls_workbook.h"

namespace vellumor {

namespace {

constexpr std::array<unsigned char, 8> kOleSignature{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::string_view kZipSignature{"PK\x03\x04", 4};
constexpr std::string_view kEmptyZipSignature{"PK\x05\x06", 4};

// Bytes from 0x80 up pass, so UTF-8 and single-byte code pages both count as text. One NUL is
// enough to fail, which rules out ASCII text stored as UTF-16.
bool looks_like_text(std::string_view head) {
  return std::none_of(head.begin(), head.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f');
  });
}

}  // namespace

SpreadsheetFileKind sniff_spreadsheet_bytes(std::string_view head) {
  if (head.empty()) return SpreadsheetFileKind::empty;

  if (head.size() >= kOleSignature.size() &&
      std::memcmp(head.data(), kOleSignature.data(), kOleSignature.size()) == 0) {
    return SpreadsheetFileKind::ole_container;
  }
  // A BOF record (0x0009, 0x0209, 0x0409 or 0x0809) opens a bare BIFF stream.
  if (head.size() >= 4 && (head[0] == '\x09') &&
      (head[1] == '\x00' || head[1] == '\x02' || head[1] == '\x04' || head[1] == '\x08')) {
    // Text may also start with a tab, which is 0x09, but the second bytes accepted here are
    // control codes that looks_like_text rejects, so "\tName" still ends up as plain text.
    return SpreadsheetFileKind::biff_stream;
  }
  if (head.starts_with(kZipSignature) || head.starts_with(kEmptyZipSignature)) return SpreadsheetFileKind::zip_package;

  std::string_view text = head;
  // The byte order mark has to go first, or it would hide the '<' of a markup file from the search
  // below. A head with nothing but a mark or blanks has no first character and counts as plain
  // text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '<') return SpreadsheetFileKind::markup;
  if (looks_like_text(text)) return SpreadsheetFileKind::plain_text;
  return SpreadsheetFileKind::unknown;
}

SpreadsheetFileKind sniff_spreadsheet_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SpreadsheetError("cannot open the file: " + std::string(std::strerror(errno)));
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than 4096 bytes puts the stream in a failed state, yet gcount still tells how
  // much arrived. Cutting head to that size keeps the padding NULs out of the text test and lets
  // an empty file be recognised.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return sniff_spreadsheet_bytes(head);
}

std::string wrong_kind_reason(SpreadsheetFileKind kind, const std::string& expected_extension) {
  const std::string not_a_workbook = "not a valid " + expected_extension + " file";
  switch (kind) {
    case SpreadsheetFileKind::empty:
      return not_a_workbook + ": the file is empty";
    case SpreadsheetFileKind::ole_container:
    case SpreadsheetFileKind::biff_stream:
      return not_a_workbook + ": it is a legacy Office binary file (.xls) under another name";
    case SpreadsheetFileKind::zip_package:
      return not_a_workbook + ": it is a zip package (.xlsx) under another name";
    case SpreadsheetFileKind::markup:
      return not_a_workbook + ": it is an HTML or XML page saved under a spreadsheet name";
    case SpreadsheetFileKind::plain_text:
      return not_a_workbook + ": it is a text (CSV) file saved under a spreadsheet name";
    case SpreadsheetFileKind::unknown:
      // An unknown kind gets the bare sentence, such as "not a valid .xls file", with no cause
      // added.
      break;
  }
  return not_a_workbook;
}

std::string workbook_content_extension(const std::filesystem::path& path) {
  switch (sniff_spreadsheet_file(path)) {
    case SpreadsheetFileKind::zip_package:
      return ".xlsx";
    case SpreadsheetFileKind::biff_stream:
      return ".xls";
    case SpreadsheetFileKind::ole_container:
      break;
    default:
      return {};
  }
  // The container is opened to look for a workbook stream. A damaged one yields an empty result
  // rather than an error, whereas a file that cannot be opened for sniffing has already thrown
  // SpreadsheetError above.
  try {
    const auto container = formats::CompoundFile::open(path);
    return container->open_stream(xls::kWorkbookStreamNames) ? ".xls" : "";
  } catch (const formats::CompoundFileError&) {
    return {};
  }
}

}  // namespace vellumor
