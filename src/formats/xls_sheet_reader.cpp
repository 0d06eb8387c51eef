/*
 * Reads one sheet's cells from the workbook stream and passes each non-empty one to a visitor as
 * text. read_sheet_cells looks up the sheet's place in the globals; SheetReader seeks there,
 * follows nested substreams and turns the cell records of the outermost level into text. Numbers,
 * booleans, errors and strings all end in emit, which applies the limits. A formula with a string
 * result spans two records: formula remembers the cell and formula_string supplies its text. The
 * globals must have been read from the same stream first, since formats, shared strings and code
 * page come from them.
 */
#include "formats/xls_sheet_reader.h"

#include <bit>
#include <cstdio>
#include <string>

#include "formats/biff_continued_record.h"
#include "formats/biff_text.h"

namespace vellumor::xls {

namespace {

// An .xls sheet has at most 65,536 rows of 256 columns; more cells than that is a crafted file.
constexpr std::uint64_t kMaxCells = 65536ull * 256;
// The same ceiling on a sheet's text as for .xlsx sheets: a few kilobytes of records can point
// thousands of cells at one long shared string.
constexpr std::uint64_t kMaxTextBytes = 1ull << 30;
// Excel's widest grid (.xlsx); BIFF8 itself stops at 256 columns.
constexpr std::uint32_t kMaxColumns = 16384;

constexpr std::uint16_t kWorksheetSubstream = 0x0010;

bool is_bof(std::uint16_t type) { return type == 0x0009 || type == 0x0209 || type == 0x0409 || type == 0x0809; }
constexpr std::uint16_t kEof = 0x000A;

// Bit 1 tells a 30-bit integer from the top of a double, and bit 0 asks for division by 100.
// 0x134B has both set: 0x134B >> 2 is 1234, so the value is 12.34.
double rk_value(std::uint32_t rk) {
  double value = 0;
  if ((rk & 0x02) != 0) {
    // The cast to signed comes before the shift so that the sign is kept: 0xFFFFFFFE gives -1.
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    // The upper 30 bits become the top of the double and the rest is zero: 0x3FF00000 gives 1.0.
    value = std::bit_cast<double>(std::uint64_t{rk & 0xFFFFFFFCu} << 32);
  }
  return (rk & 0x01) != 0 ? value / 100 : value;
}

std::string record_at(const Record& record) {
  char text[64];
  std::snprintf(text, sizeof text, "record 0x%04X at byte %llu", record.type,
                static_cast<unsigned long long>(record.offset));
  return text;
}

[[noreturn]] [[gnu::noinline]] void too_short(const Record& record) {
  throw SpreadsheetError("the sheet's records are damaged: " + record_at(record) + " is too short for its cell");
}

// Where a cell record puts its cell and how its number shows.
struct CellHead {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  cell_text::DateTimeKind kind = cell_text::DateTimeKind::none;
};

class SheetReader {
 public:
  SheetReader(RecordReader& reader, const WorkbookGlobals& globals, const CellVisitor& visit)
      : reader_(reader), globals_(globals), visit_(visit), version_(globals.biff_version) {}

  void read(std::uint64_t offset, std::uint64_t end) {
    Record record;
    if (offset >= reader_.stream_size()) {
      throw SpreadsheetError("the sheet's position lies past the end of the workbook stream");
    }
    reader_.seek(offset);
    if (!reader_.next(record) || !is_bof(record.type)) {
      throw SpreadsheetError("the sheet's position in the workbook stream is damaged (no BOF record there)");
    }
    // Chart, macro and module sheets start with another substream kind.
    if (record.body.size() < 4 || read_u16(record.body.data() + 2) != kWorksheetSubstream) return;
    // The sheet's own BOF counts as level 1. Each nested BOF must be matched by its EOF before
    // records are taken as cells again, and the EOF that brings the depth to 0 ends the sheet.
    int depth = 1;
    // end is tested before each record, so a sheet that lacks its EOF stops where the next sheet
    // begins.
    while (reader_.position() < end && reader_.next(record)) {
      if (is_bof(record.type)) {
        ++depth;  // an embedded chart's records, until its own EOF
      } else if (record.type == kEof) {
        if (--depth == 0) return;
      } else if (depth == 1) {
        take(record);
      }
    }
  }

 private:
  bool biff8() const { return version_ == 8; }

  // The row, column and format of a cell record whose body must hold `needed` bytes after them.
  CellHead head(const Record& record, std::size_t needed, bool biff2_layout) const {
    // BIFF2 puts three attribute bytes after row and column, later versions a 2-byte XF index.
    // Checking head and payload together lets the callers read their fixed fields without further
    // tests: record 0x0203 needs 6 + 8 = 14 bytes.
    const std::size_t head_size = biff2_layout ? 7 : 6;
    if (record.body.size() < head_size + needed) too_short(record);
    const std::uint8_t* body = record.body.data();
    CellHead cell{read_u16(body), read_u16(body + 2), cell_text::DateTimeKind::none};
    cell.kind =
        biff2_layout ? globals_.formats.format_kind(body[5] & 0x3F) : globals_.formats.xf_kind(read_u16(body + 4));
    return cell;
  }

  void take(const Record& record) {
    const auto body = record.body;
    switch (record.type) {
      // BIFF2: cell attributes take three bytes where later versions have an XF index.
      case 0x0002: {
        if (version_ != 2) break;
        const CellHead cell = head(record, 2, true);
        number(cell, read_u16(body.data() + 7));
        break;
      }
      case 0x0003: {
        if (version_ != 2) break;
        const CellHead cell = head(record, 8, true);
        number(cell, read_f64(body.data() + 7));
        break;
      }
      case 0x0004: {
        if (version_ != 2) break;
        const CellHead cell = head(record, 1, true);
        field_.clear();
        read_byte_string(body, 7, 1, globals_.codepage, field_);
        emit(cell, field_);
        break;
      }
      case 0x0005: {
        if (version_ != 2) break;
        const CellHead cell = head(record, 2, true);
        boolean_or_error(cell, body[7], body[8] != 0);
        break;
      }
      case 0x0007:
        if (version_ == 2) formula_string(record);
        break;
      case 0x0207:
        formula_string(record);
        break;
      case 0x0006:
      case 0x0206:
      case 0x0406: {
        // 0x0006 occurs in BIFF2 and in later versions with different heads, so the type alone
        // does not decide whether the 8-byte result starts at 7 or 6.
        const bool biff2_layout = version_ == 2 && record.type == 0x0006;
        const CellHead cell = head(record, 8, biff2_layout);
        formula(cell, body.subspan(biff2_layout ? 7 : 6, 8));
        break;
      }
      // BIFF3 and later.
      case 0x0201:  // BLANK
      case 0x00BE:  // MULBLANK
      case 0x0001:  // BLANK (BIFF2)
        // A blank cell emits nothing, but it ends a formula's wait, so a later STRING record is
        // not put into the earlier cell.
        pending_string_ = false;
        break;
      case 0x0203: {
        const CellHead cell = head(record, 8, false);
        number(cell, read_f64(body.data() + 6));
        break;
      }
      case 0x027E: {
        const CellHead cell = head(record, 4, false);
        number(cell, rk_value(read_u32(body.data() + 6)));
        break;
      }
      case 0x00BD:
        multiple_rk(record);
        break;
      case 0x0204:  // LABEL
      case 0x00D6:  // RSTRING: the same string, then formatting runs
      {
        const CellHead cell = head(record, 2, false);
        field_.clear();
        if (biff8()) {
          read_biff8_string(body, 6, 2, field_);
        } else {
          read_byte_string(body, 6, 2, globals_.codepage, field_);
        }
        emit(cell, field_);
        break;
      }
      case 0x00FD: {
        const CellHead cell = head(record, 4, false);
        emit(cell, globals_.strings.at(read_u32(body.data() + 6)));
        break;
      }
      case 0x0205: {
        const CellHead cell = head(record, 2, false);
        boolean_or_error(cell, body[6], body[7] != 0);
        break;
      }
      default:
        break;
    }
  }

  // Each value passes through here, so the limits apply to the sheet as a whole. The wait for a
  // formula's string ends even when the text is empty; empty cells are neither counted nor
  // visited.
  void emit(const CellHead& cell, std::string_view text) {
    pending_string_ = false;
    if (text.empty()) return;
    if (cell.column >= kMaxColumns) {
      throw SpreadsheetError("cell column " + std::to_string(cell.column + 1) + " lies outside the sheet's grid");
    }
    if (++cells_ > kMaxCells) {
      throw SpreadsheetError("the sheet holds more than " + std::to_string(kMaxCells) +
                             " cells, more than an .xls sheet can hold");
    }
    text_bytes_ += text.size();
    if (text_bytes_ > kMaxTextBytes) {
      throw SpreadsheetError("the sheet's cells hold more than " + std::to_string(kMaxTextBytes >> 20) +
                             " MB of text, too much to write as CSV");
    }
    // text may be a view of field_, which the next cell overwrites, so the visitor must use or
    // copy it before it returns.
    visit_(cell.row, cell.column, text);
  }

  void number(const CellHead& cell, double value) {
    field_ = cell.kind == cell_text::DateTimeKind::none
                 ? cell_text::number_text(value)
                 : cell_text::date_time_text(value, cell.kind, globals_.date_system);
    emit(cell, field_);
  }

  void boolean_or_error(const CellHead& cell, std::uint8_t value, bool is_error) {
    if (is_error) {
      emit(cell, cell_text::error_code_text(value));
    } else {
      field_ = cell_text::boolean_text(value != 0);
      emit(cell, field_);
    }
  }

  void multiple_rk(const Record& record) {
    const auto body = record.body;
    if (body.size() < 6) {
      throw SpreadsheetError("the sheet's records are damaged: " + record_at(record) + " is too short for its cells");
    }
    const std::uint16_t row = read_u16(body.data());
    const std::uint16_t first_column = read_u16(body.data() + 2);
    // The body is row, first column, 6-byte entries and a closing 2-byte field that is not read.
    // The length gives the count: 24 bytes hold (24 - 6) / 6 = 3 entries, and a partial one is
    // dropped.
    const std::size_t count = (body.size() - 6) / 6;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* entry = body.data() + 4 + 6 * i;
      // Adding in 32 bits keeps a run that starts near column 65,535 from wrapping round to 0, so
      // emit sees the true column and can refuse it.
      const CellHead cell{row, first_column + static_cast<std::uint32_t>(i), globals_.formats.xf_kind(read_u16(entry))};
      number(cell, rk_value(read_u32(entry + 2)));
    }
  }

  // A formula's cached value: a number, or a special value marked by 0xFFFF in its top bytes.
  void formula(const CellHead& cell, std::span<const std::uint8_t> result) {
    // 0xFFFF in the top bytes would be a NaN as a double, so no finite result is mistaken for a
    // marker.
    if (result[6] != 0xFF || result[7] != 0xFF) {
      number(cell, read_f64(result.data()));
      return;
    }
    switch (result[0]) {
      case 0x00:  // a string, in the STRING record that follows
        // Nothing is emitted yet: the cell waits in pending_ until formula_string gets its text or
        // another cell record ends the wait.
        pending_string_ = true;
        pending_ = cell;
        break;
      case 0x01:
        boolean_or_error(cell, result[2], false);
        break;
      case 0x02:
        boolean_or_error(cell, result[2], true);
        break;
      default:  // an empty string
        pending_string_ = false;
        break;
    }
  }

  void formula_string(const Record& record) {
    // A STRING record with no formula waiting is ignored. emit clears the flag, so a second one
    // after the same formula is ignored too.
    if (!pending_string_) return;
    field_.clear();
    if (biff8()) {
      // A long result goes on in CONTINUE records, each starting with its own flag byte.
      ContinuedRecord string(reader_, record.body);
      const std::uint16_t length = string.read_u16();
      const std::uint8_t flags = string.read_u8();
      string.read_characters(length, (flags & 0x01) != 0, field_);
    } else {
      // The BIFF2 record type has a one-byte length, the later type a two-byte one.
      read_byte_string(record.body, 0, record.type == 0x0007 ? 1 : 2, globals_.codepage, field_);
    }
    emit(pending_, field_);
  }

  RecordReader& reader_;
  const WorkbookGlobals& globals_;
  const CellVisitor& visit_;
  int version_;
  std::string field_;
  bool pending_string_ = false;
  CellHead pending_;
  std::uint64_t cells_ = 0;
  std::uint64_t text_bytes_ = 0;
};

}  // namespace

void read_sheet_cells(RecordReader& reader, const WorkbookGlobals& globals, std::size_t sheet_index,
                      const CellVisitor& visit) {
  // at throws std::out_of_range for an index outside the list. Damage is reported before the kind
  // is looked at, so a damaged entry throws even for a sheet without cells.
  const SheetEntry& sheet = globals.sheets.at(sheet_index);
  if (!sheet.damage.empty()) throw SpreadsheetError(sheet.damage);
  if (!sheet.holds_cells) return;
  SheetReader(reader, globals, visit).read(sheet.offset, sheet.end);
}

}  // namespace vellumor::xls
