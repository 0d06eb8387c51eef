#pragma once
// Text of Excel 2-7 workbooks (BIFF2 to BIFF5), stored as bytes in the code page the workbook's
// CODEPAGE record names, turned into UTF-8 through ICU.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct UConverter;

namespace vellumor::xls {

class CodepageText {
 public:
  // A code page ICU does not know is read as Windows-1252, the code page of most such files.
  explicit CodepageText(std::uint16_t codepage = 1252);
  ~CodepageText();
  CodepageText(CodepageText&&) noexcept;
  CodepageText& operator=(CodepageText&&) noexcept;

  std::uint16_t codepage() const { return codepage_; }
  void append(std::string& out, std::span<const std::uint8_t> bytes) const;

 private:
  struct ConverterClose {
    void operator()(UConverter* converter) const;
  };
  std::uint16_t codepage_;
  std::unique_ptr<UConverter, ConverterClose> converter_;
};

}  // namespace vellumor::xls
