#include "formats/xlsx_shared_strings.h"

#include "formats/spreadsheet_source.h"
#include "formats/xlsx_text.h"
#include "formats/xml_stream_parser.h"

namespace vellumor::xlsx {

namespace {

// Far beyond what real workbooks hold (Excel itself stops at about 32,000 characters a cell),
// yet small enough that the table stays a few hundred megabytes at worst.
constexpr std::uint64_t kMaxEntries = 16'000'000;
constexpr std::uint64_t kMaxTextBytes = 192ull << 20;

class SharedStringsHandler final : public formats::xml::StreamHandler {
 public:
  explicit SharedStringsHandler(SharedStrings& table) : table_(table) {}

  void start_element(std::string_view name, const formats::xml::Attributes&) override {
    if (name == "si") {
      in_item_ = true;
      current_.clear();
    } else if (name == "rPh") {
      ++phonetic_depth_;  // reading aids for East Asian text, not part of the cell's text
    } else if (name == "t" && in_item_ && phonetic_depth_ == 0) {
      in_text_ = true;
    }
  }

  void end_element(std::string_view name) override {
    if (name == "si" && in_item_) {
      in_item_ = false;
      if (table_.size() >= kMaxEntries) {
        throw SpreadsheetError("the shared-string table has more than " + std::to_string(kMaxEntries) +
                               " entries, too many to read safely");
      }
      table_.add(decoded());
    } else if (name == "rPh" && phonetic_depth_ > 0) {
      --phonetic_depth_;
    } else if (name == "t") {
      in_text_ = false;
    }
  }

  void text(std::string_view data) override {
    if (!in_text_) return;
    total_ += data.size();
    if (total_ > kMaxTextBytes) {
      throw SpreadsheetError("the shared-string table holds more than " + std::to_string(kMaxTextBytes >> 20) +
                             " MB of text, too much to read safely");
    }
    current_.append(data);
  }

 private:
  std::string decoded() {
    if (current_.find("_x") == std::string::npos) return std::move(current_);
    std::string out;
    append_unescaped(out, current_);
    return out;
  }

  SharedStrings& table_;
  std::string current_;
  std::uint64_t total_ = 0;
  bool in_item_ = false;
  bool in_text_ = false;
  int phonetic_depth_ = 0;
};

}  // namespace

SharedStrings::SharedStrings(const formats::OoxmlPackage& package, const std::string& part_name) {
  SharedStringsHandler handler(*this);
  formats::xml::parse_part(package, part_name, handler);
  text_.shrink_to_fit();
  ends_.shrink_to_fit();
}

void SharedStrings::add(std::string_view text) {
  text_.append(text);
  ends_.push_back(text_.size());
}

std::string_view SharedStrings::at(std::uint64_t index) const {
  if (index >= ends_.size()) {
    throw SpreadsheetError("shared string " + std::to_string(index) + " does not exist (the workbook has " +
                           std::to_string(ends_.size()) + ")");
  }
  const std::uint64_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

}  // namespace vellumor::xlsx
