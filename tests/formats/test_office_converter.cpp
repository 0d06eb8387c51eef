/*
 * Converts presentations to PNG slides by way of a PDF, with a shell script in the place of
 * soffice except where the real program is asked for or none is to be found. The script notes its
 * arguments in arguments.txt and then does what the test gave it: copy a prepared PDF into the
 * output folder, fail or hang. A test that expects slides has to write made.pdf before it
 * converts. Results are checked through the returned list, the files left on disk and the captured
 * log. The search for soffice is tested apart, on a tree of dummy programs.
 */
#include "formats/office_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/corpus_files.h"
#include "support/log_capture.h"
#include "platform/process_runner.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::PdfBuilder;
using testing::TempDir;

// The file needs the execute permission before it can be started, so that is set after writing.
// The body is plain sh and its last command decides the exit code unless it calls exit itself.
std::filesystem::path write_program(const TempDir& dir, const std::string& relative, const std::string& body) {
  const auto path = dir.write(relative, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// A PDF whose page n is 100 + n points wide, so each PNG tells which page it shows.
std::filesystem::path numbered_pages_pdf(const TempDir& dir, int pages) {
  PdfBuilder builder;
  for (int n = 1; n <= pages; ++n) builder.add_page("", "", 100 + n, 50);
  return builder.write(dir / "made.pdf");
}

// A fake soffice on its own search path. It records its arguments and, when it succeeds,
// copies made.pdf into the --outdir folder ($5) under pdf_name.
struct FakeOffice {
  // The recording comes before the behaviour in the script, so the arguments are on disk even when
  // the behaviour exits with an error or is cut off while it sleeps.
  FakeOffice(const TempDir& dir, const std::string& behaviour) {
    const auto log = (dir / "arguments.txt").string();
    write_program(dir, "bin/soffice",
                  "printf '%s\\n' \"$0\" \"$@\" > '" + log + "'\n" + "printf '%s\\n' \"$UserInstallation\" > '" +
                      (dir / "profile.txt").string() + "'\n" + behaviour);
    // With the system set to Linux and a search path of one folder, a LibreOffice installed on the
    // machine is not picked up.
    SofficeSearch search;
    search.os_name = "Linux";
    search.search_path = (dir / "bin").string();
    converter.emplace(search);
  }
  // Filled last in the constructor: building the converter is what searches for soffice, so the
  // script has to exist by then.
  std::optional<OfficeConverter> converter;
};

// A line of shell for the fake's behaviour. Both paths are quoted because names such as "Q3 Review
// (final).pdf" hold spaces and brackets.
std::string copy_made_pdf_as(const TempDir& dir, const std::string& pdf_name) {
  return "cp '" + (dir / "made.pdf").string() + "' \"$5/" + pdf_name + "\"\n";
}

// The script's printf repeats its format for each argument, one to a line. Element 0 is thus the
// program itself and element n its argument $n, with the output folder at 5 and the input at 6.
std::vector<std::string> recorded_arguments(const TempDir& dir) {
  std::vector<std::string> lines;
  std::istringstream text(testing::read_file(dir / "arguments.txt"));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(OfficeConverter, CallsSofficeWithTheArgumentVectorAndRemovesItsTemporaryFolder) {
  TempDir dir;
  numbered_pages_pdf(dir, 1);
  FakeOffice office(dir, copy_made_pdf_as(dir, "deck.pdf"));
  const auto input = dir.write("in/deck.pptx", "slides");

  const auto written = office.converter->convert_to_png(input, dir / "out");

  const auto arguments = recorded_arguments(dir);
  // Stops the test here when the count is wrong, since the lines below index up to 6.
  ASSERT_EQ(arguments.size(), 7u);
  EXPECT_EQ(arguments[0], *office.converter->soffice_path);
  EXPECT_EQ(std::vector<std::string>(arguments.begin() + 1, arguments.begin() + 5),
            (std::vector<std::string>{"--headless", "--convert-to", "pdf", "--outdir"}));
  const std::filesystem::path temporary(arguments[5]);
  EXPECT_EQ(temporary.parent_path(), std::filesystem::temp_directory_path());
  EXPECT_TRUE(temporary.filename().string().starts_with("pptx_to_pdf_"));
  EXPECT_EQ(arguments[6], input.string());
  // A profile of its own inside the temporary folder, so two conversions at once never meet.
  EXPECT_EQ(testing::read_file(dir / "profile.txt"), "file://" + (temporary / "profile").string() + "\n");
  // The script wrote into this folder, so it existed during the conversion and was removed before
  // convert_to_png returned.
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_EQ(written, std::vector<std::filesystem::path>{dir / "out/deck_slide_1.png"});
}

TEST(OfficeConverter, ReturnsTwelveSlidesInTextOrderEachWithItsOwnPage) {
  TempDir dir;
  numbered_pages_pdf(dir, 12);
  FakeOffice office(dir, copy_made_pdf_as(dir, "Q3 Review (final).pdf"));
  const auto input = dir.write("Q3 Review (final).pptx", "slides");
  // A longer presentation of the same name converted earlier left a slide 13 behind.
  const auto leftover = dir.write("out/Q3 Review (final)_slide_13.png", "old");

  LogCapture log;
  const auto written = office.converter->convert_to_png(input, dir / "out");

  std::vector<std::string> order;
  for (const auto& path : written) {
    const auto name = path.filename().string();
    ASSERT_TRUE(name.starts_with("Q3 Review (final)_slide_")) << name;
    // stoi stops at the first character that is no digit, so "12.png" gives 12.
    const int slide = std::stoi(name.substr(std::string("Q3 Review (final)_slide_").size()));
    order.push_back(std::to_string(slide));
    // Page n is (100 + n) points wide, rendered at twice the size.
    EXPECT_EQ(testing::png_size(testing::read_file(path)), std::make_pair(2 * (100 + slide), 100)) << name;
  }
  // Names are compared as text, where "10" comes before "2". Slide 13 is absent although its file
  // lies in the same folder, so the list holds what this conversion wrote and not what the folder
  // contains.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(testing::read_file(leftover), "old");
  EXPECT_TRUE(log.contains("Converting Q3 Review (final).pptx to PNG via PDF intermediate format..."));
  EXPECT_TRUE(log.contains("Successfully converted to PDF: Q3 Review (final).pdf"));
  EXPECT_TRUE(log.contains("Converting 12 PDF pages to PNG images..."));
  EXPECT_TRUE(log.contains("Successfully generated 12 PNG images from 12 slides."));
}

TEST(OfficeConverter, UsesAPdfWrittenUnderAnotherName) {
  TempDir dir;
  numbered_pages_pdf(dir, 2);
  FakeOffice office(dir, copy_made_pdf_as(dir, "something else.pdf"));
  const auto written = office.converter->convert_to_png(dir.write("deck.pptx", "x"), dir / "out");
  // The slides are named after the presentation, not after the PDF that was found.
  EXPECT_EQ(written, (std::vector<std::filesystem::path>{dir / "out/deck_slide_1.png", dir / "out/deck_slide_2.png"}));
}

TEST(OfficeConverter, ALongNameIsCutAlikeForEveryPageToFitANameOnDisk) {
  TempDir dir;
  numbered_pages_pdf(dir, 10);
  const std::string stem(250, 'd');  // with ".pptx", as long as a name gets
  FakeOffice office(dir, copy_made_pdf_as(dir, stem + ".pdf"));
  const auto written = office.converter->convert_to_png(dir.write(stem + ".pptx", "x"), dir / "out");
  ASSERT_EQ(written.size(), 10u);
  // "_slide_10.png" has 13 characters, which leaves 242 of the stem's 250 within a name of 255.
  // The longest page number sets the cut, so page 1 keeps 242 as well although its own suffix is
  // one shorter.
  const std::string kept(255 - std::string("_slide_10.png").size(), 'd');
  EXPECT_EQ(written.front(), dir / "out" / (kept + "_slide_1.png"));
  // In text order page 10 follows page 1, which puts page 9 last.
  EXPECT_EQ(written.back(), dir / "out" / (kept + "_slide_9.png"));
  for (const auto& file : written) EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
}

TEST(OfficeConverter, FailuresAnswerAnEmptyListAndLeaveNoTemporaryFolder) {
  struct Case {
    const char* name;
    std::string behaviour;
    const char* logged;
  };
  // The cases share one folder: each new FakeOffice overwrites the script, and each run overwrites
  // arguments.txt.
  TempDir dir;
  numbered_pages_pdf(dir, 2);
  // A PDF without pages is no error: the log reports success with 0 images, and only the empty
  // list is the same as in the other cases.
  const Case cases[] = {
      {"non-zero exit", "echo 'source file could not be loaded' >&2\nexit 81\n",
       "LibreOffice PDF conversion failed: source file could not be loaded"},
      {"no PDF written", "exit 0\n", "PDF conversion failed - no PDF file generated"},
      {"hang past the limit", "sleep 30\n", "Unexpected error during conversion: LibreOffice did not finish within"},
      {"PDF MuPDF cannot read", "echo 'not a pdf' > \"$5/deck.pdf\"\n", "Unexpected error during conversion: "},
      {"PDF without pages", "cp '" + PdfBuilder().write(dir / "empty.pdf").string() + "' \"$5/deck.pdf\"\n",
       "Successfully generated 0 PNG images from 0 slides."},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    FakeOffice office(dir, test_case.behaviour);
    // Short enough to cut off the script that sleeps for 30 seconds. It must be set after the
    // converter is built and before it converts.
    office.converter->soffice_time_limit = 500ms;
    LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    const auto written = office.converter->convert_to_png(dir.write("deck.pptx", "x"), dir / "out");
    // Far below the 30 seconds of the sleep, so waiting for the hanging script to end by itself
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(log.contains(test_case.logged)) << log.text();
    // A failed conversion returns no paths, so the recorded arguments are the only way to learn
    // which temporary folder to look for.
    const auto arguments = recorded_arguments(dir);
    ASSERT_EQ(arguments.size(), 7u);
    EXPECT_FALSE(std::filesystem::exists(arguments[5]));
  }
}

TEST(OfficeConverter, WithoutSofficeOrAStartableOneAnswersEmpty) {
  TempDir dir;
  SofficeSearch nothing;
  nothing.os_name = "Linux";
  nothing.search_path = (dir / "empty").string();
  OfficeConverter missing(nothing);
  EXPECT_EQ(missing.soffice_path, std::nullopt);

  LogCapture log;
  EXPECT_TRUE(missing.convert_to_png(dir.write("deck.pptx", "x"), dir / "out").empty());
  EXPECT_TRUE(log.contains("LibreOffice not found. Cannot perform conversion."));

  // Replaces the result of the search with a program that does not exist. The log tells the two
  // cases apart: no path at all is reported as not found, a path that cannot be started as an
  // unexpected error.
  missing.soffice_path = (dir / "vanished/soffice").string();
  // deck.pptx is still there from the conversion above.
  EXPECT_TRUE(missing.convert_to_png(dir / "deck.pptx", dir / "out").empty());
  EXPECT_TRUE(log.contains("Unexpected error during conversion: "));
}

TEST(OfficeConverter, AnOutputFolderThatCannotBeMadeIsThrown) {
  TempDir dir;
  FakeOffice office(dir, "exit 0\n");
  // A regular file where a parent folder is needed, so the output folder cannot be created. This
  // reaches the caller as an exception, unlike a failed conversion, which gives an empty list.
  const auto blocker = dir.write("taken", "a file, not a folder");
  EXPECT_THROW(office.converter->convert_to_png(dir.write("deck.pptx", "x"), blocker / "out"),
               std::filesystem::filesystem_error);
}

TEST(OfficeConverter, AnOutputFolderThatIsALinkIsNotWrittenThrough) {
  TempDir dir;
  numbered_pages_pdf(dir, 2);
  FakeOffice office(dir, copy_made_pdf_as(dir, "deck.pdf"));
  std::filesystem::create_directories(dir / "outside");
  // The link leads to an existing folder, so following it would put the slides there. The empty
  // list and the empty folder show together that this does not happen.
  std::filesystem::create_symlink(dir / "outside", dir / "deck_slides");
  EXPECT_TRUE(office.converter->convert_to_png(dir.write("in/deck.pptx", "x"), dir / "deck_slides").empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
}

// All the dummy programs exist throughout, and a case differs only in the system name, the
// resource root and the search path it is given. The expected path is therefore the place that
// wins, not the only one present.
TEST(FindSoffice, SearchOrder) {
  TempDir dir;
  write_program(dir, "path_a/libreoffice", "exit 0\n");
  write_program(dir, "path_b/soffice", "exit 0\n");
  write_program(dir, "home/Applications/LibreOffice.app/Contents/MacOS/soffice", "exit 0\n");
  write_program(dir, "resources/LibreOffice.app/Contents/MacOS/soffice", "exit 0\n");
  write_program(dir, "resources/LibreOffice/program/soffice.exe", "exit 0\n");
  // path_a comes first, so a search that went folder by folder would find libreoffice before
  // soffice.
  const auto both = (dir / "path_a").string() + ":" + (dir / "path_b").string();

  struct Case {
    const char* name;
    SofficeSearch search;
    std::optional<std::filesystem::path> expected;
  } cases[] = {
      // soffice wins over libreoffice even when libreoffice comes first on the path.
      {"soffice before libreoffice", {"Linux", std::nullopt, dir / "home", both}, dir / "path_b/soffice"},
      {"only libreoffice", {"Linux", std::nullopt, dir / "home", (dir / "path_a").string()}, dir / "path_a/libreoffice"},
      {"nothing", {"Linux", std::nullopt, dir / "home", ""}, std::nullopt},
      // Only macOS and Windows carry a bundled copy or fixed system places.
      {"resource root ignored on Linux", {"Linux", dir / "resources", dir / "home", ""}, std::nullopt},
      {"bundled first on macOS", {"Darwin", dir / "resources", dir / "home", both},
       dir / "resources/LibreOffice.app/Contents/MacOS/soffice"},
      {"user Applications on macOS", {"Darwin", std::nullopt, dir / "home", both},
       dir / "home/Applications/LibreOffice.app/Contents/MacOS/soffice"},
      {"bundled on Windows", {"Windows", dir / "resources", dir / "home", ""},
       dir / "resources/LibreOffice/program/soffice.exe"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    LogCapture log;
    const OfficeConverter converter(test_case.search);
    EXPECT_EQ(converter.soffice_path, test_case.expected ? std::optional(test_case.expected->string()) : std::nullopt);
    const bool bundled = test_case.expected && test_case.expected->string().find("resources") != std::string::npos;
    // For a bundled copy the log must hold the whole path. Otherwise only the opening words are
    // looked for, so a message about a bundled copy at any path fails the case.
    EXPECT_EQ(log.contains("Found bundled LibreOffice at: " + (bundled ? test_case.expected->string() : "")), bundled);
  }
}

TEST(OfficeConverter, RealSofficeRendersACorpusPresentation) {
  // Built without a search of its own, so it looks for the LibreOffice of this machine.
  const OfficeConverter converter;
  if (!converter.soffice_path) GTEST_SKIP() << "LibreOffice is not installed";
  const auto corpus_deck = testing::corpus_dir() / "pptx/markitdown-test.pptx";
  if (!std::filesystem::exists(corpus_deck)) GTEST_SKIP() << "the shared corpus presentation is missing: " << corpus_deck;
  TempDir dir;
  const auto deck = dir / "Q3 Review (final).pptx";
  std::filesystem::copy_file(corpus_deck, deck);

  const auto written = converter.convert_to_png(deck, dir / "slides");

  ASSERT_FALSE(written.empty());
  // Looks each slide up by number, since the list is in text order. Counting up to its size also
  // shows that no number is left out.
  for (std::size_t n = 1; n <= written.size(); ++n) {
    const auto png = dir / "slides" / ("Q3 Review (final)_slide_" + std::to_string(n) + ".png");
    EXPECT_NE(std::find(written.begin(), written.end(), png), written.end()) << png;
    const auto [width, height] = testing::png_size(testing::read_file(png));
    // Two pixels to the point, so 1000 pixels stand for a slide 500 points wide.
    EXPECT_GT(width, 1000) << "rendered at 144 pixels per inch";
    EXPECT_GT(height, 500);
  }
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end(),
                             [](const auto& a, const auto& b) { return a.string() < b.string(); }));
}

}  // namespace
}  // namespace vellumor
