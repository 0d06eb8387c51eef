#include <gtest/gtest.h>

#include "config.h"

namespace vellumor {
namespace {

TEST(Config, SupportedFileDecidesByTheNameAlone) {
  struct Case {
    const char* path;
    bool supported;
  };
  const Case cases[] = {
      {"Report.PDF", true},          {"deck.Pptx", true},       {"archive.tar.xlsx", true},
      {"/a/b/book.xls", true},       {"a..pdf", true},          {"/missing/x.docx", true},
      {"notes.doc", false},          {"book.xlsm", false},      {"x.pdf.", false},
      {"x.pdf ", false},             {".pdf", false},           {"..pdf", false},
      {"/dir.pdf/name", false},      {"data.csv", false},       {"README", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config::is_supported_file(std::string_view(c.path)), c.supported) << c.path;
  }
}

TEST(Config, FormatsReadOnRequest) {
  struct Case {
    const char* path;
    bool standard;
    bool all;
    const char* reader;  // the reader's extension for the lower-cased one
  };
  const Case cases[] = {
      {"a.docx", true, true, ".docx"},     {"old.DOC", false, true, ".doc"},     {"deck.ppt", false, true, ".ppt"},
      {"macro.docm", false, true, ".docx"}, {"t.dotx", false, true, ".docx"},     {"t.dotm", false, true, ".docx"},
      {"b.xlsm", false, true, ".xlsx"},     {"t.xltx", false, true, ".xlsx"},     {"t.xltm", false, true, ".xlsx"},
      {"d.pptm", false, true, ".pptx"},     {"t.potx", false, true, ".pptx"},     {"show.PPSX", false, true, ".pptx"},
      {"x.xls", true, true, ".xls"},        {"notes.txt", false, false, ".txt"},  {".doc", false, false, ""},
      {"old.pps", false, false, ".pps"},    {"x.doc.", false, false, "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config::is_read_file(c.path, config::FormatChoice::standard), c.standard) << c.path;
    EXPECT_EQ(config::is_read_file(c.path, config::FormatChoice::all), c.all) << c.path;
    EXPECT_EQ(config::reader_extension(config::lower_extension(c.path)), c.reader) << c.path;
    EXPECT_EQ(config::read_as(c.path, config::FormatChoice::all), c.all ? c.reader : "") << c.path;
    EXPECT_EQ(config::read_as(c.path, config::FormatChoice::standard), c.standard ? c.reader : "") << c.path;
  }
}

TEST(Config, ExtensionRule) {
  EXPECT_EQ(config::path_extension("x.pdf."), ".");
  EXPECT_EQ(config::path_extension("x.pdf "), ".pdf ");
  EXPECT_EQ(config::path_extension(".hidden"), "");
  EXPECT_EQ(config::path_extension("a..pdf"), ".pdf");
  EXPECT_EQ(config::lower_extension("/a/B.DocX"), ".docx");
}

TEST(Config, AllExtensionsInTableOrderAndFreshEachCall) {
  auto first = config::get_all_supported_extensions();
  EXPECT_EQ(first, (std::vector<std::string>{".xlsx", ".xls", ".pdf", ".docx", ".pptx"}));
  first.clear();
  EXPECT_EQ(config::get_all_supported_extensions().size(), 5u);
}

TEST(Config, Settings) {
  EXPECT_EQ(config::APP_NAME, "Vellumor");
  EXPECT_EQ(config::APP_VERSION, "1.0.0");
  EXPECT_EQ(config::DEFAULT_OUTPUT_SUFFIX, "_extracted");
  EXPECT_EQ(config::MAX_FILENAME_LENGTH, 200);
  EXPECT_EQ(config::WINDOW_WIDTH, 1100);
  EXPECT_EQ(config::WINDOW_HEIGHT, 850);
}

}  // namespace
}  // namespace vellumor
