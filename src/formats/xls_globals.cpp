/*
 * Walks the workbook stream from position 0 to the first EOF record and collects what is needed to
 * read the sheets later. GlobalsReader sorts the records by type; an encryption record makes it
 * put a decryptor on the shared RecordReader for the records that follow. Some results are settled
 * only after the walk: byte strings wait for the code page, and a sheet's end depends on the
 * offsets of the others. The returned object owns the decryptor that the reader points to, so it
 * must stay alive while sheets are read.
 */
#include "formats/xls_globals.h"

#include <algorithm>

#include "formats/biff_text.h"
#include "formats/spreadsheet_source.h"
#include "formats/xls_decryption.h"

namespace vellumor::xls {

namespace {

constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kCodepage = 0x0042;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kFormatOld = 0x001E;  // BIFF2 and BIFF3
constexpr std::uint16_t kFormat = 0x041E;     // BIFF4 and later
constexpr std::uint16_t kXf = 0x00E0;         // BIFF5 and BIFF8
constexpr std::uint16_t kXf3 = 0x0243;
constexpr std::uint16_t kXf4 = 0x0443;

constexpr std::uint16_t kGlobalsSubstream = 0x0005;
constexpr std::uint16_t kWorksheetSubstream = 0x0010;
constexpr std::uint16_t kWorkspace4 = 0x0100;

// Far more than any real workbook; a crafted list cannot make the extractor walk millions of sheets.
constexpr std::size_t kMaxSheets = 65535;
// More number formats than a cell can name; further FORMAT records are ignored.
constexpr std::size_t kMaxFormats = 65536 + kMaxSheets;

const char* kOneSheetName = "Sheet1";

struct Bof {
  int biff_version = 0;
  std::uint16_t substream = 0;
};

Bof read_bof(const Record& record) {
  Bof bof;
  switch (record.type) {
    case 0x0009:
      bof.biff_version = 2;
      break;
    case 0x0209:
      bof.biff_version = 3;
      break;
    case 0x0409:
      bof.biff_version = 4;
      break;
    case 0x0809: {
      const std::uint16_t version = record.body.size() >= 2 ? read_u16(record.body.data()) : 0;
      // 0x0600 means 8 and 0x0500 means 5; any other version goes by the body's length, 16 bytes
      // or more counting as 8. A body under two bytes reads as version 0 and so gives 5.
      bof.biff_version = version == 0x0600 || (version != 0x0500 && record.body.size() >= 16) ? 8 : 5;
      break;
    }
    default:
      throw SpreadsheetError("not a valid .xls file: the workbook stream does not start with a BOF record");
  }
  // A shorter body leaves substream at 0, which check_substream refuses for every version.
  if (record.body.size() >= 4) bof.substream = read_u16(record.body.data() + 2);
  return bof;
}

[[noreturn]] void unsupported(const std::string& what) {
  throw SpreadsheetError("older Excel format not supported: " + what);
}

// Strings of BIFF2-5 wait for the code page, which may come after them.
struct PendingText {
  std::vector<std::uint8_t> bytes;
  std::size_t sheet = 0;  // for a sheet name
  int format_id = -1;     // for a number format
};

class GlobalsReader {
 public:
  explicit GlobalsReader(RecordReader& reader) : reader_(reader) {}

  WorkbookGlobals read() {
    Record record;
    if (!reader_.next(record)) throw SpreadsheetError("not a valid .xls file: the workbook stream is empty");
    const Bof bof = read_bof(record);
    globals_.biff_version = bof.biff_version;
    globals_.formats = CellFormats(bof.biff_version);
    const bool one_sheet = check_substream(bof);

    // A stream that runs out without an EOF record ends the walk without an error. In a one-sheet
    // file the loop passes over the cell records too, which take ignores.
    while (reader_.next(record)) {
      if (record.type == kEof) break;
      take(record);
    }
    if (one_sheet) globals_.sheets.push_back({kOneSheetName, 0, reader_.stream_size(), true, {}});
    // The order matters: bound_sheets quotes sheet names in its damage text, and the formats that
    // finish_texts adds must be in place before resolve.
    finish_texts();
    bound_sheets();
    globals_.formats.resolve();
    // Moving the unique_ptr keeps the decryptor at its address, so the pointer given to reader_
    // stays valid, but it empties globals_: read can be called once only.
    return std::move(globals_);
  }

 private:
  bool biff8() const { return globals_.biff_version == 8; }

  // True for a file that is one worksheet (BIFF2-4, or a bare BIFF5/8 sheet), false for a workbook.
  bool check_substream(const Bof& bof) {
    if (bof.biff_version >= 5) {
      if (bof.substream == kGlobalsSubstream) return false;
      if (bof.substream == kWorksheetSubstream) return true;
      throw SpreadsheetError("not a valid .xls file: the file holds a chart, macro sheet or workspace, not a workbook");
    }
    const std::string excel = "Excel " + std::to_string(bof.biff_version) + ".0";
    if (bof.substream == kWorkspace4) unsupported(excel + " workbook of several sheets (BIFF4W)");
    if (bof.substream != kWorksheetSubstream) unsupported(excel + " chart or macro sheet");
    return true;
  }

  void take(const Record& record) {
    const auto body = record.body;
    switch (record.type) {
      case kFilePass:
        decrypt(body);
        break;
      case kCodepage:
        if (body.size() >= 2) globals_.codepage = CodepageText(read_u16(body.data()));
        break;
      case kDateMode:
        if (body.size() >= 2 && read_u16(body.data()) == 1) globals_.date_system = cell_text::DateSystem::from_1904;
        break;
      case kBoundSheet:
        add_sheet(body);
        break;
      case kSst:
        // The table takes its CONTINUE records from reader_ itself, so the walk resumes behind
        // them.
        if (biff8()) globals_.strings.read(reader_, body);
        break;
      case kFormatOld:
      case kFormat:
        add_format(record.type, body);
        break;
      case kXf:
        if (globals_.biff_version >= 5 && body.size() >= 4) globals_.formats.add_xf(read_u16(body.data() + 2));
        break;
      case kXf3:
      case kXf4:
        if (globals_.biff_version <= 4 && body.size() >= 2) globals_.formats.add_xf(body[1]);
        break;
      default:
        break;
    }
  }

  void decrypt(std::span<const std::uint8_t> body) {
    if (globals_.biff_version < 5) throw SpreadsheetError("file is password-protected (encrypted workbook)");
    Decryption decryption = open_with_default_password(body, biff8());
    if (!decryption.decryptor) throw SpreadsheetError("file is password-protected (encrypted workbook)");
    globals_.decryptor = std::move(decryption.decryptor);
    globals_.decryption_method = decryption.method;
    // The reader gets a plain pointer, so ownership has to be stored in globals_ first.
    reader_.set_decryptor(globals_.decryptor.get());
  }

  void add_sheet(std::span<const std::uint8_t> body) {
    if (globals_.biff_version < 5 || body.size() < 7) return;
    if (globals_.sheets.size() >= kMaxSheets) {
      throw SpreadsheetError("the workbook lists more than " + std::to_string(kMaxSheets) + " sheets");
    }
    SheetEntry sheet;
    // The body holds a 4-byte offset, two bytes of which the second is the sheet kind, then the
    // name's length at byte 6, hence the 7-byte minimum.
    sheet.offset = read_u32(body.data());
    sheet.holds_cells = body[5] == 0;  // worksheet (or dialog sheet); not a macro, chart or module sheet
    if (biff8()) {
      read_biff8_string(body, 6, 1, sheet.name);
    } else {
      // The length is cut to the bytes present: a length byte of 31 in a 17-byte body gives 10.
      // The sheet is appended below, so the current size of the list is its index, which
      // finish_texts uses to fill in the name.
      const std::size_t length = std::min<std::size_t>(body[6], body.size() - 7);
      pending_.push_back(
          {{body.begin() + 7, body.begin() + 7 + static_cast<std::ptrdiff_t>(length)}, globals_.sheets.size(), -1});
    }
    globals_.sheets.push_back(std::move(sheet));
  }

  void add_format(std::uint16_t type, std::span<const std::uint8_t> body) {
    if (biff8()) {
      if (body.size() < 2) return;
      std::string code;
      read_biff8_string(body, 2, 2, code);
      globals_.formats.add_format(read_u16(body.data()), code);
      return;
    }
    // BIFF5 numbers its formats; BIFF2-4 count them (BIFF4 puts two unused bytes first).
    int format_id = -2;
    std::size_t at = 0;
    if (globals_.biff_version == 5) {
      if (body.size() < 2) return;
      format_id = read_u16(body.data());
      at = 2;
    } else if (type == kFormat) {
      at = 2;
    }
    // Makes sure the length byte exists, so that the subtraction below cannot wrap. pending_ also
    // holds sheet names, hence the kMaxSheets part of the limit.
    if (body.size() <= at || pending_.size() >= kMaxFormats) return;
    const std::size_t length = std::min<std::size_t>(body[at], body.size() - at - 1);
    const auto first = body.begin() + static_cast<std::ptrdiff_t>(at + 1);
    // -2 marks a format without a number of its own; such formats are numbered 0, 1, 2 in file
    // order.
    if (format_id == -2) format_id = next_format_id_++;
    pending_.push_back({{first, first + static_cast<std::ptrdiff_t>(length)}, 0, format_id});
  }

  // Each sheet runs from its offset up to the next sheet's; two sheets cannot start at one place.
  void bound_sheets() {
    auto& sheets = globals_.sheets;
    // Indexes are sorted instead of sheets, so workbook order survives. With offsets 500, 200, 500
    // in a 900-byte stream the order is 1, 0, 2: sheet 1 ends at 500, sheet 0 at 900, and sheet 2
    // is marked damaged. Stable sorting makes the sheet listed first the one that keeps the place.
    std::vector<std::size_t> order(sheets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sheets[a].offset < sheets[b].offset; });
    std::size_t first_here = 0;  // the first sheet (in workbook order) at this offset
    for (std::size_t k = 0; k < order.size(); ++k) {
      SheetEntry& sheet = sheets[order[k]];
      if (k > 0 && sheets[order[k - 1]].offset == sheet.offset) {
        sheet.damage = "the sheet starts where sheet '" + sheets[order[first_here]].name +
                       "' starts (the workbook's sheet list is damaged)";
      } else {
        first_here = k;
      }
      sheet.end = reader_.stream_size();
      // Equal offsets are passed over, or the first of two sheets at one place would end where it
      // begins.
      for (std::size_t next = k + 1; next < order.size(); ++next) {
        if (sheets[order[next]].offset > sheet.offset) {
          sheet.end = sheets[order[next]].offset;
          break;
        }
      }
    }
  }

  void finish_texts() {
    for (const PendingText& text : pending_) {
      std::string decoded;
      globals_.codepage.append(decoded, text.bytes);
      if (text.format_id >= 0) {
        globals_.formats.add_format(text.format_id, decoded);
      } else {
        globals_.sheets[text.sheet].name = std::move(decoded);
      }
    }
  }

  RecordReader& reader_;
  WorkbookGlobals globals_;
  std::vector<PendingText> pending_;
  int next_format_id_ = 0;
};

}  // namespace

WorkbookGlobals read_workbook_globals(RecordReader& reader) {
  // A decryptor left from an earlier read may belong to globals that are gone, and the BOF at the
  // start is plain text; encryption is set up afresh when FILEPASS comes.
  reader.seek(0);
  reader.set_decryptor(nullptr);
  return GlobalsReader(reader).read();
}

}  // namespace vellumor::xls
