#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

#include "core/staged_file.h"
#include "extractors/output_names.h"
#include "support/fake_extractor.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::FakeExtractor;
using testing::LogCapture;
using testing::TempDir;

TEST(ExtractionResult, SuccessFollowsErrorsOnly) {
  ExtractionResult result("/docs/report.pdf");
  EXPECT_TRUE(result.success);
  result.add_warning("partial");
  EXPECT_TRUE(result.success);
  result.add_error("broken");
  EXPECT_FALSE(result.success);
  result.add_warning("later");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.to_string(), "ExtractionResult(report.pdf, FAILED, 0 files)");

  ExtractionResult one("/docs/a.docx");
  one.add_file("/out/a.txt");
  EXPECT_EQ(one.to_string(), "ExtractionResult(a.docx, SUCCESS, 1 files)");
}

TEST(ExtractionResult, MetadataKeepsInsertionOrder) {
  Metadata metadata;
  metadata.set("page_count", std::int64_t{3});
  metadata.set("images_extracted", std::int64_t{1});
  metadata.set("page_count", std::int64_t{4});
  ASSERT_EQ(metadata.size(), 2u);
  EXPECT_EQ(metadata.begin()->first, "page_count");
  EXPECT_EQ(std::get<std::int64_t>(metadata.begin()->second), 4);
}

TEST(BaseExtractor, InterruptRaisesUntilReset) {
  FakeExtractor extractor;
  EXPECT_NO_THROW(extractor.check_interrupted());
  extractor.interrupt();
  EXPECT_THROW(extractor.check_interrupted(), ExtractionInterrupted);
  EXPECT_THROW(extractor.check_interrupted(), ExtractionInterrupted);
  extractor.reset_interrupt();
  EXPECT_NO_THROW(extractor.check_interrupted());
  try {
    extractor.interrupt();
    extractor.check_interrupted();
  } catch (const ExtractionInterrupted& e) {
    EXPECT_STREQ(e.what(), "Extraction interrupted by user");
  }
}

static_assert(!std::is_base_of_v<std::exception, ExtractionInterrupted>,
              "a handler for ordinary failures must never catch the user's stop");

TEST(BaseExtractor, TheInterruptTokenStopsWithTheFlagAndResetGivesAFreshOne) {
  FakeExtractor extractor;
  const auto first = extractor.interrupt_token();
  EXPECT_FALSE(first.stop_requested());
  extractor.interrupt();
  EXPECT_TRUE(first.stop_requested());
  EXPECT_TRUE(extractor.interrupt_token().stop_requested());
  extractor.reset_interrupt();
  EXPECT_FALSE(extractor.interrupt_token().stop_requested());
}

// The skeleton every format's extract goes through, driven by a format whose step is scripted.
class ScriptedFormat : public BaseExtractor {
 public:
  ScriptedFormat() : BaseExtractor({"ScriptedFormat", "tests.scripted", "Extracting scripted file: ", "No data extracted from scripted file"}) {}
  bool can_extract(const std::filesystem::path&) const override { return true; }
  std::function<void(const Document&, ExtractionResult&)> step;
  std::optional<std::string> refused;

 private:
  std::optional<std::string> refusal(const Document&) const override { return refused; }
  void extract_document(const Document& document, ExtractionResult& result) override { step(document, result); }
};

TEST(BaseExtractor, SkeletonTurnsEveryOutcomeIntoTheResult) {
  TempDir dir;
  {
    SCOPED_TRACE("a file written: success, the format's stem");
    LogCapture log;
    ScriptedFormat format;
    format.step = [&](const auto& document, ExtractionResult& result) {
      EXPECT_EQ(document.stem, "my_report");
      EXPECT_EQ(document.extension, ".pdf");
      write_text_file(document.output_dir / (document.stem + ".txt"), "x");
      result.add_file(document.output_dir / (document.stem + ".txt"));
    };
    const auto result = format.extract(dir / "My Report.PDF", dir / "out/a");
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_TRUE(log.has_line("tests.scripted - INFO - Extracting scripted file: My Report.PDF"));
    EXPECT_TRUE(log.has_line("tests.scripted - INFO - Successfully extracted data from My Report.PDF"));
  }
  {
    SCOPED_TRACE("nothing written: still successful, with the warning");
    ScriptedFormat format;
    format.step = [](const auto&, ExtractionResult&) {};
    const auto result = format.extract(dir / "empty.pdf", dir / "out/b");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"No data extracted from scripted file"});
  }
  {
    SCOPED_TRACE("a failure: one error naming the file, and its log line");
    LogCapture log;
    ScriptedFormat format;
    format.step = [](const auto&, ExtractionResult&) { throw std::runtime_error("boom"); };
    const auto result = format.extract(dir / "bad.pdf", dir / "out/c");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errors, std::vector<std::string>{"Failed to extract bad.pdf: boom"});
    EXPECT_TRUE(log.has_line("tests.scripted - ERROR - Failed to extract bad.pdf: boom"));
    EXPECT_FALSE(result.failed_outside_document);
  }
  {
    SCOPED_TRACE("an output that cannot be written: the disk's fault, not the document's");
    ScriptedFormat format;
    format.step = [](const auto&, ExtractionResult&) {
      throw OutputWriteError("cannot write full.txt: No space left on device");
    };
    const auto result = format.extract(dir / "full.pdf", dir / "out/full");
    EXPECT_EQ(result.errors, std::vector<std::string>{"Failed to extract full.pdf: cannot write full.txt: No space left on device"});
    EXPECT_TRUE(result.failed_outside_document);
  }
  {
    SCOPED_TRACE("a reader that cannot be used: its error alone");
    ScriptedFormat format;
    format.refused = "Scripted reader not installed - cannot process scripted files";
    format.step = [](const auto&, ExtractionResult&) { FAIL() << "must not run"; };
    const auto result = format.extract(dir / "x.pdf", dir / "out/d");
    EXPECT_EQ(result.errors, std::vector<std::string>{*format.refused});
    EXPECT_FALSE(std::filesystem::exists(dir / "out/d"));
  }
  {
    SCOPED_TRACE("an output folder that cannot be made");
    ScriptedFormat format;
    format.step = [](const auto&, ExtractionResult&) { FAIL() << "must not run"; };
    const auto blocker = dir.write("blocker", "a file where the folder should go");
    const auto result = format.extract(dir / "x.pdf", blocker);
    EXPECT_EQ(result.errors, std::vector<std::string>{"Failed to create output directory: " + blocker.string()});
    EXPECT_TRUE(result.failed_outside_document);
  }
  {
    SCOPED_TRACE("a stop passes through a format's own catch of ordinary failures");
    ScriptedFormat format;
    format.step = [&format](const auto&, ExtractionResult&) {
      try {
        format.interrupt();
        format.check_interrupted();
      } catch (const std::exception&) {
        ADD_FAILURE() << "an ordinary handler caught the stop";
      }
    };
    EXPECT_THROW(format.extract(dir / "x.pdf", dir / "out/e"), ExtractionInterrupted);
  }
}

TEST(BaseExtractor, SubstepsGoToTheInstalledCallbackOnly) {
  FakeExtractor extractor;
  EXPECT_NO_THROW(extractor.report_substep("nobody listens"));
  std::vector<std::string> heard;
  extractor.set_substep_callback([&](const std::string& m) { heard.push_back(m); });
  extractor.report_substep("Page 1/2");
  extractor.set_substep_callback({});
  extractor.report_substep("dropped");
  EXPECT_EQ(heard, std::vector<std::string>{"Page 1/2"});
}

TEST(BaseExtractor, EnsureOutputDir) {
  TempDir dir;
  testing::LogCapture log;
  FakeExtractor extractor;
  EXPECT_TRUE(extractor.ensure_output_dir(dir / "a/b/c"));
  EXPECT_TRUE(extractor.ensure_output_dir(dir / "a/b/c"));
  const auto file = dir.write("plain.txt", "x");
  EXPECT_FALSE(extractor.ensure_output_dir(file));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("FakeExtractor - ERROR - Failed to create output directory " + file.string() + ": "))
      << lines[0];
}

TEST(BaseExtractor, UniqueFilename) {
  TempDir dir;
  EXPECT_EQ(BaseExtractor::get_unique_filename(dir.path(), "img", "png"), dir / "img.png");
  dir.write("img.png");
  EXPECT_EQ(BaseExtractor::get_unique_filename(dir.path(), "img", ".png"), dir / "img_1.png");
  std::filesystem::create_directory(dir / "img_1.png");
  EXPECT_EQ(BaseExtractor::get_unique_filename(dir.path(), "img", "png"), dir / "img_2.png");
  for (int n = 2; n <= 1000; ++n) dir.write("img_" + std::to_string(n) + ".png");
  try {
    BaseExtractor::get_unique_filename(dir.path(), "img", "png");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Too many files with similar names: img");
  }
}

TEST(OutputNames, LaterClaimantsOfANameInAFolderGetNumberedNames) {
  OutputNames names;
  EXPECT_EQ(names.claim("/out", "report"), "report");
  EXPECT_EQ(names.claim("/out", "report"), "report_1");
  EXPECT_EQ(names.claim("/out/", "report"), "report_2");
  EXPECT_EQ(names.claim("/out/sub", "report"), "report");
  EXPECT_EQ(names.claim("/out", "report_1"), "report_1_1");  // a document really named report_1
}

}  // namespace
}  // namespace vellumor
