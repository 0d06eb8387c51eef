#include <gtest/gtest.h>

#include "support/fake_extractor.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::FakeExtractor;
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
