// A symbolic link inside the output tree, where a document's folder, an images folder, a
// workbook's folder, a slides folder or an output file goes, never carries a write outside it.

#include <gtest/gtest.h>

#include "core/output_folder.h"
#include "extractors/registry.h"
#include "formats/docx_fixture.h"
#include "formats/pptx_fixture.h"
#include "formats/xlsx_fixture.h"
#include "run/extraction_manager.h"
#include "run/report.h"
#include "support/log_capture.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::TempDir;

// Throws when the folder is missing, so a test has to create it first. Even an empty subfolder
// inside makes it false.
bool empty_folder(const std::filesystem::path& folder) {
  return std::filesystem::is_empty(folder);
}

// The page shows both a word and an image, so extracting this one PDF gives the run a text file
// and an images folder to place.
std::filesystem::path pdf_with_an_image(const std::filesystem::path& file) {
  testing::PdfBuilder builder;
  // The length is passed because the pixels hold zero bytes: 2 x 1 pixels of three bytes make 6,
  // while a string built from the bare literal would end after its first byte.
  const int image = builder.add_raw_image(2, 1, "/DeviceRGB", std::string("\xff\x00\x00\x00\x00\xff", 6));
  builder.add_page("BT /F1 12 Tf 72 720 Td (text) Tj ET q 10 0 0 10 0 0 cm /Im Do Q",
                   "/XObject << /Im " + std::to_string(image) + " 0 R >>");
  std::filesystem::create_directories(file.parent_path());
  return builder.write(file);
}

struct Case {
  const char* what;
  std::function<void(const TempDir&)> make_input;  // writes into dir/"in"
  const char* link;                                // relative to dir/"out", points at dir/"outside"
};

TEST(OutputLinks, NoWriterFollowsALinkOutOfTheOutputTree) {
  // Each link takes a name that an output would get: in/sub/a.pdf is mirrored under out/sub, a.pdf
  // gives a_images and a.txt, a.xlsx gives the folder a. With a name no writer uses, a case would
  // pass without testing anything.
  const std::vector<Case> cases = {
      {"a document's mirrored folder", [](const TempDir& dir) { pdf_with_an_image(dir / "in/sub/a.pdf"); }, "sub"},
      {"a PDF's images folder", [](const TempDir& dir) { pdf_with_an_image(dir / "in/a.pdf"); }, "a_images"},
      {"a Word images folder",
       [](const TempDir& dir) {
         testing::DocxFixture docx;
         docx.body = testing::word_paragraph("Picture");
         docx.relationships = {{"rId2", "image", "media/image1.png"}};
         docx.parts = {{"word/media/image1.png", "PNG"}};
         std::filesystem::create_directories(dir / "in");
         docx.write(dir / "in/a.docx");
       },
       "a_images"},
      {"a workbook's folder",
       [](const TempDir& dir) {
         testing::XlsxFixture xlsx;
         xlsx.sheet("Data", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>)"
                            R"(<row r="2"><c r="A2"><v>1</v></c></row>)");
         std::filesystem::create_directories(dir / "in");
         xlsx.write(dir / "in/a.xlsx");
       },
       "a"},
      {"a text file", [](const TempDir& dir) { pdf_with_an_image(dir / "in/a.pdf"); }, "a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log;
    TempDir dir;
    c.make_input(dir);
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::create_directories(dir / "out");
    const auto link = dir / "out" / c.link;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(dir / "outside", link);

    FileScanner scanner(dir / "in");
    scanner.scan();
    ExtractionManager manager(scanner, make_extractors({}));
    manager.extract_all(dir / "out");
    // Whether the document failed or its output replaced the link does not matter here, as long as
    // nothing landed behind the link.
    EXPECT_TRUE(empty_folder(dir / "outside")) << log.text();
  }
}

TEST(OutputLinks, AFileLinkIsReplacedNotWrittenThrough) {
  TempDir dir;
  pdf_with_an_image(dir / "in/a.pdf");
  // Both links aim at this one file, so a write through either, by the document's text or by the
  // report, would change it.
  const auto target = dir.write("outside/precious.txt", "keep me");
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_symlink(target, dir / "out/a.txt");
  std::filesystem::create_symlink(target, dir / "out/EXTRACTION_REPORT.txt");
  FileScanner scanner(dir / "in");
  const ScanResults scan = scanner.scan();
  ExtractionManager manager(scanner, make_extractors({}));
  const auto summary = manager.extract_all(dir / "out");
  ReportGenerator::generate_summary_report(dir / "out", scan, summary, manager.results);
  EXPECT_EQ(testing::read_file(target), "keep me");
  // is_symlink is also false when nothing is there, so the read of a.txt at the end is what proves
  // that a real output took the link's place.
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/a.txt"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/EXTRACTION_REPORT.txt"));
  EXPECT_NE(testing::read_file(dir / "out/a.txt").find("text"), std::string::npos);
}

TEST(OutputLinks, AMirroredFolderThatIsALinkFailsItsDocumentWithTheReason) {
  testing::LogCapture log;
  TempDir dir;
  pdf_with_an_image(dir / "in/sub/a.pdf");
  std::filesystem::create_directories(dir / "outside");
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_symlink(dir / "outside", dir / "out/sub");
  FileScanner scanner(dir / "in");
  scanner.scan();
  ExtractionManager manager(scanner, make_extractors({}));
  const auto summary = manager.extract_all(dir / "out");
  EXPECT_EQ(summary.failed, 1);
  ASSERT_EQ(manager.results.size(), 1u);
  // Comparing the whole vector demands exactly one error. Its text has the document's bare name
  // but the full path of the link.
  EXPECT_EQ(manager.results[0].errors, (std::vector<std::string>{"Failed to extract a.pdf: the output folder " +
                                                                 (dir / "out/sub").string() +
                                                                 " is a symbolic link; nothing is written through it"}));
}

// Folders joined from names are walked on their text, any other through normal forms: both ways
// must find the same link.
TEST(OutputLinks, TheFirstLinkBelowTheOutputFolderIsFoundWhateverTheFolderTextLooksLike) {
  const TempDir dir;
  const std::filesystem::path out = dir / "out";
  std::filesystem::create_directories(out / "a/b/c");
  std::filesystem::create_directories(dir / "outside/d");
  // outside/d exists, so a path that goes on through the link ends in a real folder, and the link
  // has to be noticed on the way there.
  std::filesystem::create_directory_symlink(dir / "outside", out / "a/b/link");
  struct LinkCase {
    std::string base;
    std::string folder;
    const char* link;  // below out; nullptr: none
  };
  // Text is appended, not joined as a path, so that "-other/a" gives a sibling of the output
  // folder and not a folder below it.
  const std::string o = out.native();
  // For a/b/link/d the answer is the link, not what lies behind it. Doubled slashes, dot parts and
  // trailing slashes do not change it, nor does a/c/../b/link, though a/c does not exist. The last
  // three find nothing: the base itself, a folder elsewhere, and a sibling whose text merely
  // starts with the base.
  const std::vector<LinkCase> cases = {
      {o, o + "/a/b/c", nullptr},
      {o, o + "/a/b/link", "a/b/link"},
      {o, o + "/a/b/link/d", "a/b/link"},
      {o + "/", o + "/a/b/link/d", "a/b/link"},
      {o, o + "/a//b/link", "a/b/link"},
      {o, o + "/a/./b/link/", "a/b/link"},
      {o, o + "/a/c/../b/link", "a/b/link"},
      {o, o, nullptr},
      {o, (dir / "outside").native(), nullptr},
      {o, o + "-other/a", nullptr},
  };
  for (const auto& c : cases) {
    const auto link = first_link_below(c.base, c.folder);
    if (!c.link) {
      EXPECT_FALSE(link) << c.folder;
    } else {
      ASSERT_TRUE(link) << c.folder;
      // Both sides are normalised, so the spelling of the returned path is free; the link's own
      // place is compared, not its target.
      EXPECT_EQ(link->lexically_normal(), (out / c.link).lexically_normal()) << c.folder;
    }
  }
}

}  // namespace
}  // namespace vellumor
