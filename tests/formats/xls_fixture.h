#pragma once
// Small legacy Excel files written by the tests: BIFF records, a BIFF8 workbook stream with
// exactly the globals, strings and cell records a test needs, and the OLE2 compound file that
// holds it. Header-only: shared by the reader, decryption and extractor tests.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vellumor::testing {

inline std::string u8le(std::uint8_t value) { return std::string(1, static_cast<char>(value)); }
inline std::string u16le(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
inline std::string u32le(std::uint32_t value) {
  return u16le(static_cast<std::uint16_t>(value & 0xFFFF)) + u16le(static_cast<std::uint16_t>(value >> 16));
}
inline std::string u64le(std::uint64_t value) {
  return u32le(static_cast<std::uint32_t>(value)) + u32le(static_cast<std::uint32_t>(value >> 32));
}
inline std::string f64le(double value) { return u64le(std::bit_cast<std::uint64_t>(value)); }

inline std::string biff_record(std::uint16_t type, const std::string& body) {
  return u16le(type) + u16le(static_cast<std::uint16_t>(body.size())) + body;
}

// UTF-8 to UTF-16 code units (the tests' own texts are valid UTF-8).
inline std::u16string utf16_of(const std::string& text) {
  std::u16string units;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::uint32_t code_point = byte;
    std::size_t length = 1;
    if (byte >= 0xF0) {
      code_point = byte & 0x07u;
      length = 4;
    } else if (byte >= 0xE0) {
      code_point = byte & 0x0Fu;
      length = 3;
    } else if (byte >= 0xC0) {
      code_point = byte & 0x1Fu;
      length = 2;
    }
    for (std::size_t k = 1; k < length; ++k)
      code_point = (code_point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += length;
    if (code_point >= 0x10000) {
      code_point -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code_point));
    }
  }
  return units;
}

// The characters of a BIFF8 string without count or flag: Latin-1 bytes when every character
// fits ("compressed"), UTF-16LE otherwise.
inline std::pair<bool, std::string> biff8_characters(const std::string& text) {
  const std::u16string units = utf16_of(text);
  const bool wide = std::any_of(units.begin(), units.end(), [](char16_t unit) { return unit > 0xFF; });
  std::string bytes;
  for (const char16_t unit : units) bytes += wide ? u16le(unit) : u8le(static_cast<std::uint8_t>(unit));
  return {wide, bytes};
}

// A BIFF8 string with a character count of count_size bytes, then its flag byte.
inline std::string biff8_string(const std::string& text, int count_size = 2) {
  const auto [wide, bytes] = biff8_characters(text);
  const auto count = static_cast<std::uint16_t>(utf16_of(text).size());
  return (count_size == 1 ? u8le(static_cast<std::uint8_t>(count)) : u16le(count)) + u8le(wide ? 1 : 0) + bytes;
}

// Cell records (BIFF5 and BIFF8 layout): row and column count from 0.
inline std::string cell_head(std::uint16_t row, std::uint16_t column, std::uint16_t xf) {
  return u16le(row) + u16le(column) + u16le(xf);
}
inline std::string number_cell(std::uint16_t row, std::uint16_t column, double value, std::uint16_t xf = 0) {
  return biff_record(0x0203, cell_head(row, column, xf) + f64le(value));
}
inline std::string rk_cell(std::uint16_t row, std::uint16_t column, std::uint32_t rk, std::uint16_t xf = 0) {
  return biff_record(0x027E, cell_head(row, column, xf) + u32le(rk));
}
// RK forms: an integer (times 100 when cents is set) or the top 30 bits of a double.
inline std::uint32_t rk_integer(std::int32_t value, bool cents = false) {
  return (static_cast<std::uint32_t>(value) << 2) | 0x02u | (cents ? 0x01u : 0u);
}
inline std::uint32_t rk_double(double value, bool cents = false) {
  return (static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value) >> 32) & 0xFFFFFFFCu) | (cents ? 0x01u : 0u);
}
inline std::string mulrk_cells(std::uint16_t row, std::uint16_t first_column,
                               const std::vector<std::pair<std::uint16_t, std::uint32_t>>& xf_and_rk) {
  std::string body = u16le(row) + u16le(first_column);
  for (const auto& [xf, rk] : xf_and_rk) body += u16le(xf) + u32le(rk);
  body += u16le(static_cast<std::uint16_t>(first_column + xf_and_rk.size() - 1));
  return biff_record(0x00BD, body);
}
inline std::string sst_cell(std::uint16_t row, std::uint16_t column, std::uint32_t index, std::uint16_t xf = 0) {
  return biff_record(0x00FD, cell_head(row, column, xf) + u32le(index));
}
inline std::string label_cell(std::uint16_t row, std::uint16_t column, const std::string& text) {
  return biff_record(0x0204, cell_head(row, column, 0) + biff8_string(text));
}
inline std::string boolerr_cell(std::uint16_t row, std::uint16_t column, std::uint8_t value, bool is_error) {
  return biff_record(0x0205, cell_head(row, column, 0) + u8le(value) + u8le(is_error ? 1 : 0));
}
inline std::string blank_cell(std::uint16_t row, std::uint16_t column) {
  return biff_record(0x0201, cell_head(row, column, 0));
}
// A FORMULA record whose cached result is the 8 given bytes, with an empty expression.
inline std::string formula_cell(std::uint16_t row, std::uint16_t column, const std::string& result,
                                std::uint16_t xf = 0) {
  return biff_record(0x0006, cell_head(row, column, xf) + result + u16le(0) + u32le(0) + u16le(0));
}
inline std::string number_result(double value) { return f64le(value); }
// Special results: 0 string (a STRING record follows), 1 boolean, 2 error, 3 empty string.
inline std::string special_result(std::uint8_t kind, std::uint8_t value = 0) {
  return u8le(kind) + u8le(0) + u8le(value) + std::string(3, '\0') + "\xFF\xFF";
}
inline std::string string_record(const std::string& text) { return biff_record(0x0207, biff8_string(text)); }

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
inline std::string bof_record(std::uint16_t version, std::uint16_t substream) {
  std::string body = u16le(version) + u16le(substream);
  body += version == kBiff8 ? u16le(0x0DBB) + u16le(0x07CC) + u32le(0) + u32le(0x06) : u16le(0x0DBB) + u16le(0x07CC);
  return biff_record(0x0809, body);
}
inline std::string eof_record() { return biff_record(0x000A, ""); }

// An OLE2 compound file (version 3, 512-byte sectors) holding streams in its root folder. Streams
// shorter than 4,096 bytes are padded with zeros up to it, so that every stream lives in ordinary
// sectors. The damage switches make the hostile shapes a reader must refuse.
class CompoundFixture {
 public:
  CompoundFixture& stream(std::string name, std::string bytes) {
    streams_.emplace_back(std::move(name), std::move(bytes));
    return *this;
  }
  // The first stream's second sector points back at its first: a loop in the sector table.
  CompoundFixture& loop_first_stream() {
    loop_ = true;
    return *this;
  }
  // The first stream's directory entry claims this many bytes, whatever its chain holds.
  CompoundFixture& claim_first_stream_size(std::uint32_t size) {
    claimed_size_ = size;
    return *this;
  }

  std::string bytes() const {
    constexpr std::uint32_t kSector = 512;
    constexpr std::uint32_t kEnd = 0xFFFFFFFE;
    constexpr std::uint32_t kFree = 0xFFFFFFFF;
    constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
    std::vector<std::string> data;
    for (const auto& [name, content] : streams_) {
      std::string padded = content;
      if (padded.size() < 4096) padded.resize(4096, '\0');
      data.push_back(std::move(padded));
    }
    std::vector<std::uint32_t> first_sector;
    std::vector<std::uint32_t> fat;
    std::string body;
    for (std::size_t s = 0; s < data.size(); ++s) {
      const auto count = static_cast<std::uint32_t>((data[s].size() + kSector - 1) / kSector);
      const auto first = static_cast<std::uint32_t>(fat.size());
      first_sector.push_back(first);
      for (std::uint32_t k = 0; k < count; ++k) fat.push_back(k + 1 < count ? first + k + 1 : kEnd);
      if (s == 0 && loop_ && count > 1) fat[first + 1] = first;
      std::string sectors = data[s];
      sectors.resize(std::size_t{count} * kSector, '\0');
      body += sectors;
    }
    // The directory: the root entry, then one entry per stream; streams hang off the root as a
    // chain of right siblings.
    std::string directory = directory_entry("Root Entry", 5, kFree, kFree, streams_.empty() ? kFree : 1, kEnd, 0);
    for (std::size_t s = 0; s < streams_.size(); ++s) {
      const auto right = s + 1 < streams_.size() ? static_cast<std::uint32_t>(s + 2) : kFree;
      const auto size = s == 0 && claimed_size_ ? *claimed_size_ : static_cast<std::uint32_t>(data[s].size());
      directory += directory_entry(streams_[s].first, 2, kFree, right, kFree, first_sector[s], size);
    }
    directory.resize((directory.size() + kSector - 1) / kSector * kSector, '\0');
    const auto directory_first = static_cast<std::uint32_t>(fat.size());
    const auto directory_count = static_cast<std::uint32_t>(directory.size() / kSector);
    for (std::uint32_t k = 0; k < directory_count; ++k) {
      fat.push_back(k + 1 < directory_count ? directory_first + k + 1 : kEnd);
    }
    body += directory;
    // The sector table covers itself too.
    std::uint32_t fat_count = 1;
    while ((fat.size() + fat_count) > std::size_t{fat_count} * (kSector / 4)) ++fat_count;
    if (fat_count > 109) throw std::runtime_error("compound fixture too large for the header's table");
    const auto fat_first = static_cast<std::uint32_t>(fat.size());
    for (std::uint32_t k = 0; k < fat_count; ++k) fat.push_back(kFatSector);
    fat.resize(std::size_t{fat_count} * (kSector / 4), kFree);
    for (const std::uint32_t entry : fat) body += u32le(entry);

    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
    header += u16le(0x003E) + u16le(0x0003) + u16le(0xFFFE) + u16le(9) + u16le(6) + std::string(6, '\0');
    header += u32le(0) + u32le(fat_count) + u32le(directory_first) + u32le(0) + u32le(4096);
    header += u32le(kEnd) + u32le(0) + u32le(kEnd) + u32le(0);
    for (std::uint32_t k = 0; k < 109; ++k) header += u32le(k < fat_count ? fat_first + k : kFree);
    return header + body;
  }

  void write(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    const std::string content = bytes();
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }

 private:
  static std::string directory_entry(const std::string& name, std::uint8_t type, std::uint32_t left,
                                     std::uint32_t right, std::uint32_t child, std::uint32_t start,
                                     std::uint32_t size) {
    std::string entry;
    for (const char16_t unit : utf16_of(name)) entry += u16le(unit);
    entry += u16le(0);
    const auto name_bytes = static_cast<std::uint16_t>(entry.size());
    entry.resize(64, '\0');
    entry += u16le(name_bytes) + u8le(type) + u8le(1) + u32le(left) + u32le(right) + u32le(child);
    entry += std::string(16 + 4 + 8 + 8, '\0');
    entry += u32le(start) + u32le(size) + u32le(0);
    return entry;
  }

  std::vector<std::pair<std::string, std::string>> streams_;
  bool loop_ = false;
  std::optional<std::uint32_t> claimed_size_;
};

// A BIFF8 workbook: globals (code page, date system, formats, XFs, shared strings, sheets), then
// each sheet's cell records between its BOF and EOF.
class XlsFixture {
 public:
  struct Sheet {
    std::string name;
    std::string cell_records;
    std::uint8_t type = 0;        // BOUNDSHEET: 0 worksheet, 1 macro sheet, 2 chart, 6 module
    std::uint8_t visibility = 0;  // 0 visible, 1 hidden, 2 very hidden
  };

  XlsFixture() { xfs_.push_back(0); }

  XlsFixture& date_1904() {
    extra_globals_ += biff_record(0x0022, u16le(1));
    return *this;
  }
  XlsFixture& format(std::uint16_t id, const std::string& code) {
    extra_globals_ += biff_record(0x041E, u16le(id) + biff8_string(code));
    return *this;
  }
  // Appends an XF that shows numbers in this format; XF 0 (General) is always there.
  XlsFixture& xf(std::uint16_t format_id) {
    xfs_.push_back(format_id);
    return *this;
  }
  XlsFixture& shared_strings(const std::vector<std::string>& strings) {
    std::string body =
        u32le(static_cast<std::uint32_t>(strings.size())) + u32le(static_cast<std::uint32_t>(strings.size()));
    for (const auto& text : strings) body += biff8_string(text);
    sst_ = biff_record(0x00FC, body);
    return *this;
  }
  // The SST record and its CONTINUE records given as finished bodies, for splits a test places.
  XlsFixture& shared_string_records(const std::vector<std::string>& bodies) {
    sst_.clear();
    for (std::size_t i = 0; i < bodies.size(); ++i) sst_ += biff_record(i == 0 ? 0x00FC : 0x003C, bodies[i]);
    return *this;
  }
  // Any record of the globals, placed right after their BOF (FILEPASS, CODEPAGE).
  XlsFixture& globals_record(const std::string& record) {
    first_globals_ += record;
    return *this;
  }
  XlsFixture& sheet(std::string name, std::string cell_records, std::uint8_t type = 0, std::uint8_t visibility = 0) {
    sheets_.push_back({std::move(name), std::move(cell_records), type, visibility});
    return *this;
  }

  std::string workbook_stream() const {
    std::string globals =
        bof_record(kBiff8, 0x0005) + first_globals_ + biff_record(0x0042, u16le(1200)) + extra_globals_;
    for (const std::uint16_t format_id : xfs_)
      globals += biff_record(0x00E0, u16le(0) + u16le(format_id) + std::string(16, '\0'));
    std::string sheet_list;
    for (const auto& sheet : sheets_) {
      sheet_list +=
          biff_record(0x0085, u32le(0) + u8le(sheet.visibility) + u8le(sheet.type) + biff8_string(sheet.name, 1));
    }
    const std::string tail = sst_ + eof_record();
    // Sheets follow the globals; each BOUNDSHEET's first field is its sheet's stream position.
    std::size_t position = globals.size() + sheet_list.size() + tail.size();
    std::size_t field = globals.size() + 4;
    std::string sheets;
    for (const auto& sheet : sheets_) {
      const std::uint16_t kind = sheet.type == 2   ? 0x0020
                                 : sheet.type == 1 ? 0x0040
                                 : sheet.type == 6 ? 0x0006
                                                   : 0x0010;
      const std::string substream = bof_record(kBiff8, kind);
      sheet_list.replace(field - globals.size(), 4, u32le(static_cast<std::uint32_t>(position)));
      field += 4 + 4 + 2 + biff8_string(sheet.name, 1).size();
      const std::string records = substream + sheet.cell_records + eof_record();
      sheets += records;
      position += records.size();
    }
    return globals + sheet_list + tail + sheets;
  }

  std::string bytes() const { return CompoundFixture().stream("Workbook", workbook_stream()).bytes(); }
  void write(const std::filesystem::path& path) const {
    CompoundFixture().stream("Workbook", workbook_stream()).write(path);
  }

 private:
  std::vector<std::uint16_t> xfs_;
  std::string first_globals_;
  std::string extra_globals_;
  std::string sst_;
  std::vector<Sheet> sheets_;
};

}  // namespace vellumor::testing
