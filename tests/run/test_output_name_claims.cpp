// The names a run claims for its documents' outputs, with the real extractors over a real scan:
// they never meet a folder that mirrors the input, never pass a file system's limit on a name,
// and on a file system that ignores case they stay apart as it tells names apart.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/filename.h"
#include "extractors/registry.h"
#include "formats/xlsx_fixture.h"
#include "run/extraction_manager.h"
#include "support/log_capture.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::TempDir;

// A PDF whose one page shows word and a picture.
void pdf_with_an_image(const std::filesystem::path& file, const std::string& word) {
  testing::PdfBuilder builder;
  const int image = builder.add_raw_image(2, 1, "/DeviceRGB", std::string("\xff\x00\x00\x00\x00\xff", 6));
  builder.add_page("BT /F1 12 Tf 72 720 Td (" + word + ") Tj ET q 10 0 0 10 0 0 cm /Im Do Q",
                   "/XObject << /Im " + std::to_string(image) + " 0 R >>");
  std::filesystem::create_directories(file.parent_path());
  builder.write(file);
}

bool holds(const std::filesystem::path& text_file, const std::string& word) {
  return std::filesystem::is_regular_file(text_file) && testing::read_file(text_file).find(word) != std::string::npos;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct FolderRun {
  ExtractionSummary summary;
  std::vector<std::filesystem::path> probed;  // the folders the run asked about case
};

// Extracts dir/in into dir/out. claim_first: every name is claimed before the first document
// is read, as a re-run or a shard does; otherwise each as its document comes.
FolderRun run_folder(const TempDir& dir, bool claim_first, bool folds_case = false) {
  FolderRun run;
  FileScanner scanner(dir / "in");
  scanner.scan();
  ExtractionManager manager(scanner, make_extractors({}));
  manager.output_folds_case = [&run, folds_case](const std::filesystem::path& folder) {
    run.probed.push_back(folder);
    return folds_case;
  };
  if (claim_first) manager.claim_names_first(scanner, dir / "out");
  run.summary = manager.extract_all(dir / "out");
  return run;
}

TEST(OutputNameClaims, AnInputFolderKeepsItsNameAndTheDocumentWhoseOutputsWouldMeetItYields) {
  for (const bool claim_first : {false, true}) {
    SCOPED_TRACE(claim_first ? "names claimed first" : "names claimed as documents come");
    testing::LogCapture log;
    TempDir dir;
    pdf_with_an_image(dir / "in/r.pdf", "outer");
    pdf_with_an_image(dir / "in/r.txt/a.pdf", "inner");
    pdf_with_an_image(dir / "in/r_images/b.pdf", "pictures");
    pdf_with_an_image(dir / "in/budget/c.pdf", "budget");
    testing::XlsxFixture()
        .sheet("Data", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>)"
                       R"(<row r="2"><c r="A2"><v>1</v></c></row>)")
        .write(dir / "in/budget.xlsx");

    const FolderRun run = run_folder(dir, claim_first);

    EXPECT_EQ(run.summary.failed, 0) << log.text();
    EXPECT_TRUE(holds(dir / "out/r_1.txt", "outer"));
    EXPECT_EQ(names_in(dir / "out/r_1_images").size(), 1u);
    EXPECT_TRUE(holds(dir / "out/r.txt/a.txt", "inner"));
    EXPECT_EQ(names_in(dir / "out/r_images"), (std::vector<std::string>{"b.txt", "b_images"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out/budget_1/data.csv"));
    EXPECT_EQ(names_in(dir / "out/budget"), (std::vector<std::string>{"c.txt", "c_images"}));
  }
}

TEST(OutputNameClaims, OnAFileSystemThatIgnoresCaseNamesAreClaimedFolded) {
  for (const bool claim_first : {false, true}) {
    for (const bool folds_case : {false, true}) {
      SCOPED_TRACE(std::string(claim_first ? "names claimed first" : "names claimed as documents come") +
                   (folds_case ? ", case ignored" : ", case told apart"));
      testing::LogCapture log;
      TempDir dir;
      pdf_with_an_image(dir / "in/r.pdf", "outer");
      pdf_with_an_image(dir / "in/R.TXT/x.pdf", "inner");
      pdf_with_an_image(dir / "in/Sub/a.pdf", "first");
      pdf_with_an_image(dir / "in/sub/A.pdf", "second");

      const FolderRun run = run_folder(dir, claim_first, folds_case);

      EXPECT_EQ(run.probed, std::vector<std::filesystem::path>{dir / "out"});
      EXPECT_EQ(run.summary.failed, 0) << log.text();
      EXPECT_TRUE(holds(dir / (folds_case ? "out/r_1.txt" : "out/r.txt"), "outer"));
      EXPECT_TRUE(holds(dir / "out/R.TXT/x.txt", "inner"));
      // Sub and sub are one folder there: the later document (in the scan's order, which is the
      // folders' order on disk) takes the next name in it.
      std::vector<std::string> text_files;
      std::string texts;
      for (const char* folder : {"Sub", "sub"}) {
        for (const std::string& name : names_in(dir / "out" / folder)) {
          if (!name.ends_with(".txt")) continue;
          text_files.push_back(caseless_name(std::string(folder) + "/" + name));
          texts += testing::read_file(dir / "out" / folder / name);
        }
      }
      std::sort(text_files.begin(), text_files.end());
      EXPECT_EQ(text_files, (std::vector<std::string>{"sub/a.txt", folds_case ? "sub/a_1.txt" : "sub/a.txt"}));
      EXPECT_NE(texts.find("first"), std::string::npos);
      EXPECT_NE(texts.find("second"), std::string::npos);
      EXPECT_EQ(log.contains("The output folder ignores case"), folds_case);
    }
  }
}

TEST(OutputNameClaims, EveryOutputNameStaysWithinTheByteLimitOfAName) {
  std::string chinese;
  for (int i = 0; i < 82; ++i) chinese += "\u6f22";
  testing::LogCapture log;
  TempDir dir;
  // 83 characters of three bytes: with "_images", one byte too many.
  pdf_with_an_image(dir / "in" / (chinese + "\u6f22.pdf"), "first");
  pdf_with_an_image(dir / "in" / (chinese + "\u5b57.pdf"), "second");

  const FolderRun run = run_folder(dir, false);

  EXPECT_EQ(run.summary.failed, 0) << log.text();
  EXPECT_EQ(run.summary.warnings, 0) << log.text();
  EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{chinese + ".txt", chinese + "_1.txt",
                                                              chinese + "_1_images", chinese + "_images"}));
  EXPECT_EQ(names_in(dir / "out" / (chinese + "_images")).size(), 1u);
  EXPECT_EQ(names_in(dir / "out" / (chinese + "_1_images")).size(), 1u);
  const std::string texts =
      testing::read_file(dir / "out" / (chinese + ".txt")) + testing::read_file(dir / "out" / (chinese + "_1.txt"));
  EXPECT_NE(texts.find("first"), std::string::npos);
  EXPECT_NE(texts.find("second"), std::string::npos);
}

}  // namespace
}  // namespace vellumor
