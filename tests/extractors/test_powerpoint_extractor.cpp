/*
 * Builds small presentations in a temporary folder, runs PowerPointExtractor on them and checks
 * the text file, warnings, metadata and substep messages exactly. Most tests go through extract(),
 * which writes a fixture, runs the extractor and gathers what came out. Slide images depend on a
 * soffice found on PATH, so tests put shell scripts in its place with ScopedSearchPath, which has
 * to be set before the extractor is created. PATH belongs to the whole process, so these tests
 * cannot share a process with others running at the same time. Tests that need the corpus or a
 * real LibreOffice skip themselves when it is missing.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "extractors/powerpoint.h"
#include "support/corpus_files.h"
#include "support/log_capture.h"
#include "formats/pptx_fixture.h"
#include "support/pdf_builder.h"
#include "support/process_state.h"
#include "support/repository_fixtures.h"
#include "support/temp_dir.h"
#include "support/eventually.h"

namespace vellumor {
namespace {

using testing::PptxFixture;
using vellumor::testing::process_gone;
using testing::pptx_run;
using testing::pptx_runs;
using testing::pptx_shape;
using testing::TempDir;

const std::string RULE(80, '=');

// Opens with its own newline: after header(), which ends in an empty line, that leaves two empty
// lines between the two rules.
std::string slide_heading(int number) { return "\n" + RULE + "\nSLIDE " + std::to_string(number) + "\n" + RULE + "\n\n"; }

std::string header(int slides) {
  return "PowerPoint Presentation\nTotal Slides: " + std::to_string(slides) + "\n" + RULE + "\n\n";
}

// A missing key gives -1, which keeps it apart from a real count of 0. A value of another type
// makes std::get throw, which fails the test.
std::int64_t metadata_int(const ExtractionResult& result, const std::string& key) {
  const auto* value = result.metadata.find(key);
  return value ? std::get<std::int64_t>(*value) : -1;
}

// PATH for the lifetime of the object: the converter looks for soffice on it when created.
class ScopedSearchPath {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid afterwards.
  explicit ScopedSearchPath(const std::string& path) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~ScopedSearchPath() { ::setenv("PATH", old_.c_str(), 1); }
  // A copy would put PATH back a second time, when the copy ends, so copying is ruled out.
  ScopedSearchPath(const ScopedSearchPath&) = delete;
  ScopedSearchPath& operator=(const ScopedSearchPath&) = delete;

 private:
  std::string old_;
};

// A PDF of small blank pages, standing in for what LibreOffice would write.
std::string blank_pdf(int pages) {
  testing::PdfBuilder builder;
  for (int i = 0; i < pages; ++i) builder.add_page("", "", 36, 27);
  return builder.build();
}

// A folder holding a stand-in soffice: it copies the given PDF to "{outdir}/{stem}.pdf" and exits
// with exit_status.
std::filesystem::path fake_soffice(const TempDir& dir, const std::string& pdf, int exit_status = 0) {
  const auto bin = dir / "bin";
  const auto pdf_path = dir.write("fake.pdf", pdf);
  // Each argument is shifted off in turn, so last ends up as the final one: the document has to
  // come after --outdir and its value. The extension is cut at the last dot, so "Deck
  // (final).pptx" becomes "Deck (final).pdf". With a non-zero status the script leaves before cp,
  // so no PDF appears at all.
  const auto script = dir.write("bin/soffice",
                                "#!/bin/sh\n"
                                "outdir=\nlast=\nwhile [ $# -gt 0 ]; do\n"
                                "  if [ \"$1\" = --outdir ]; then shift; outdir=$1; fi\n"
                                "  last=$1; shift\ndone\n"
                                "name=$(basename \"$last\")\n"
                                "if [ " + std::to_string(exit_status) + " -ne 0 ]; then echo 'conversion broke' >&2; exit " +
                                    std::to_string(exit_status) + "; fi\n"
                                "cp '" + pdf_path.string() + "' \"$outdir/${name%.*}.pdf\"\n");
  ::chmod(script.c_str(), 0755);
  // The folder, not the script, since callers put it on PATH.
  return bin;
}

// A stand-in soffice that never finishes: it records its own process id and that of a helper it
// starts, then waits, as a LibreOffice stuck on a document would.
std::filesystem::path stuck_soffice(const TempDir& dir) {
  // In the shell, $$ is the script itself and $! the sleep it just started, so the file lists the
  // program first and its helper second. The wait lasts as long as the sleep, so even if nothing
  // kills them both are gone after 60 seconds.
  const auto script = dir.write("stuck/soffice",
                                "#!/bin/sh\n"
                                "sleep 60 &\n"
                                "echo $$ $! > '" + (dir / "stuck/pids").string() + "'\n"
                                "wait\n");
  ::chmod(script.c_str(), 0755);
  return dir / "stuck";
}


// The tests unpack this as [result, text, substeps], so the order of the fields matters.
struct Extracted {
  ExtractionResult result;
  // Stays empty when no text file was written.
  std::string text;
  std::vector<std::string> substeps;
};

// Input goes to "in" and output to "out", so the presentation never mixes with what the extractor
// writes. With images set, the extractor looks for soffice on the PATH in force at this call.
Extracted extract(const TempDir& dir, const PptxFixture& fixture, const std::string& name = "deck.pptx",
                  bool images = false) {
  const auto path = dir / "in" / name;
  std::filesystem::create_directories(path.parent_path());
  fixture.write(path);
  PowerPointExtractor extractor(images);
  std::vector<std::string> substeps;
  extractor.set_substep_callback([&](const std::string& step) { substeps.push_back(step); });
  Extracted extracted{extractor.extract(path, dir / "out"), "", {}};
  // Copied only now, because the callback fills the local list while extract() runs.
  extracted.substeps = substeps;
  // The text file has the sanitized name: "Deck (final).pptx" is looked for as "deck_final.txt".
  const auto text_file = dir / "out" / (BaseExtractor::sanitize_filename(name) + ".txt");
  if (std::filesystem::exists(text_file)) extracted.text = testing::read_file(text_file);
  return extracted;
}

// One slide with a title, a two-paragraph body and notes, and one with only a picture and no
// notes, so the second must give a heading without text.
PptxFixture welcome_deck() {
  PptxFixture fixture;
  fixture.slides = {
      {pptx_shape(pptx_runs({"Welcome"}), "title") + pptx_shape(pptx_runs({"Agenda", "Items"}), "body"),
       pptx_shape(pptx_runs({"Speak slowly"}), "body")},
      {testing::pptx_picture(), std::nullopt},
  };
  return fixture;
}

TEST(PowerPointExtractor, WritesSlidesAndNotesInTheDocumentedLayout) {
  TempDir dir;
  const auto [result, text, substeps] = extract(dir, welcome_deck());
  const std::string expected = header(2) + slide_heading(1) + "Welcome\nAgenda\nItems\n\n--- NOTES ---\nSpeak slowly\n\n" +
                               slide_heading(2) + "\n";
  EXPECT_EQ(text, expected);
  // 4 newlines from the header, 5 from each of the two headings, 7 from the first slide's text and
  // notes, and 1 for the slide without text: 4 + 10 + 7 + 1 = 22.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(metadata_int(result, "slide_count"), 2);
  // Without slide images the key is absent, not 0.
  EXPECT_EQ(result.metadata.find("slide_images_extracted"), nullptr);
  EXPECT_EQ(substeps, (std::vector<std::string>{"Extracting text from 2 slides", "Processing slide 1 of 2",
                                                "Processing slide 2 of 2"}));
}

// Leading spaces and an empty last paragraph survive in slide text, so "ends empty" is followed by
// an empty line, and a line break inside a paragraph becomes a newline. A shape holding only
// blanks adds nothing, nor do text in a group, a table cell or a connector. Notes are treated
// differently: they are trimmed, and a no-break space counts as blank, so the first slide gets no
// notes section.
TEST(PowerPointExtractor, OnlyTopLevelTextBodiesCountAndBlankNotesAreLeftOut) {
  TempDir dir;
  PptxFixture fixture;
  fixture.slides = {
      {pptx_shape(pptx_runs({"  indented"})) + pptx_shape(pptx_runs({"ends empty", ""})) +
           pptx_shape(pptx_runs({" ", "\t"})) + testing::pptx_group(pptx_shape(pptx_runs({"grouped"}))) +
           testing::pptx_table("table cell") + testing::pptx_connector() +
           pptx_shape({pptx_run("soft") + "<a:br/>" + pptx_run("break")}),
       pptx_shape(pptx_runs({"  ", "\u00A0"}), "body")},
      {"", pptx_shape(pptx_runs({"  padded notes  "}), "body")},
  };
  const auto [result, text, substeps] = extract(dir, fixture);
  EXPECT_EQ(text, header(2) + slide_heading(1) + "  indented\nends empty\n\nsoft\nbreak\n\n" + slide_heading(2) +
                      "\n--- NOTES ---\npadded notes\n\n");
}

// No slides is not an error: the header alone counts as output, so there is no warning about
// missing text.
TEST(PowerPointExtractor, AnEmptyPresentationWritesTheHeaderAlone) {
  TempDir dir;
  const auto [result, text, substeps] = extract(dir, PptxFixture{});
  EXPECT_EQ(text, header(0));
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(metadata_int(result, "slide_count"), 0);
}

// The first slide is readable, yet no file is written, since half a text would pass for a whole
// one. The result is still a success with the reasons as warnings, and slide_count still covers
// both slides.
TEST(PowerPointExtractor, AnUnreadableSlideLosesTheWholeText) {
  TempDir dir;
  PptxFixture fixture = welcome_deck();
  fixture.slides[1].shapes = "<p:sp><unclosed></p:sp>";
  const auto [result, text, substeps] = extract(dir, fixture);
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.extracted_files.empty());
  ASSERT_EQ(result.warnings.size(), 3u);
  // The broken slide is the second in the deck but its part is slide1.xml, so a part's number does
  // not tell its position.
  EXPECT_TRUE(result.warnings[0].starts_with("Text extraction error: part 'ppt/slides/slide1.xml' is not well-formed"))
      << result.warnings[0];
  EXPECT_EQ(result.warnings[1], "No text content found in presentation");
  EXPECT_EQ(result.warnings[2], "No data extracted from PowerPoint");
  EXPECT_EQ(metadata_int(result, "slide_count"), 2);
}

// The interrupt comes from inside the callback for slide 1, on the extracting thread. It must
// surface as an exception, not as a result, and leave no partial text file.
TEST(PowerPointExtractor, SkipStopsBeforeTheNextSlide) {
  TempDir dir;
  const auto path = dir / "deck.pptx";
  welcome_deck().write(path);
  PowerPointExtractor extractor;
  extractor.set_substep_callback([&](const std::string& step) {
    if (step == "Processing slide 1 of 2") extractor.interrupt();
  });
  EXPECT_THROW(extractor.extract(path, dir / "out"), ExtractionInterrupted);
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "deck.txt"));
}

TEST(PowerPointExtractor, SlideImagesWithoutLibreOfficeLeaveTheTextAndAWarning) {
  TempDir dir;
  std::filesystem::create_directories(dir / "empty-bin");
  testing::LogCapture log;
  // Replaces PATH entirely, so a LibreOffice installed on the machine cannot be found.
  ScopedSearchPath path((dir / "empty-bin").string());
  const auto [result, text, substeps] = extract(dir, welcome_deck(), "deck.pptx", true);
  EXPECT_TRUE(result.success);
  EXPECT_EQ(testing::as_paths(result.extracted_files), std::vector<std::filesystem::path>{dir / "out" / "deck.txt"});
  EXPECT_EQ(result.warnings, std::vector<std::string>{"LibreOffice not found - cannot generate slide screenshots"});
  // The step is not announced when there is nothing to convert with.
  EXPECT_EQ(std::count(substeps.begin(), substeps.end(), "Converting 2 slides to images"), 0);
  EXPECT_TRUE(log.contains("WARNING - LibreOffice not found - skipping slide image extraction"));
}

// Twelve slides, because text order differs from number order only from 10 on: "_10" sorts before
// "_2". The text file and the image folder use the sanitized name, while the images keep the
// original stem.
TEST(PowerPointExtractor, SlideImagesComeInTextOrderAfterTheTextFile) {
  TempDir dir;
  PptxFixture fixture;
  for (int i = 1; i <= 12; ++i) fixture.slides.push_back({pptx_shape(pptx_runs({"Slide " + std::to_string(i)})), {}});
  ScopedSearchPath path(fake_soffice(dir, blank_pdf(12)).string() + ":" + std::getenv("PATH"));
  const auto [result, text, substeps] = extract(dir, fixture, "Deck (final).pptx", true);

  const auto slides = dir / "out" / "deck_final_slides";
  std::vector<std::filesystem::path> expected{dir / "out" / "deck_final.txt"};
  for (int n : {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9}) {
    expected.push_back(slides / ("Deck (final)_slide_" + std::to_string(n) + ".png"));
  }
  EXPECT_EQ(testing::as_paths(result.extracted_files), expected);
  for (const auto& file : expected) EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  EXPECT_EQ(metadata_int(result, "slide_images_extracted"), 12);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(substeps.back(), "Converting 12 slides to images");
}

TEST(PowerPointExtractor, AFailedConversionIsAWarning) {
  TempDir dir;
  ScopedSearchPath path(fake_soffice(dir, blank_pdf(1), 1).string() + ":" + std::getenv("PATH"));
  const auto [result, text, substeps] = extract(dir, welcome_deck(), "deck.pptx", true);
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.extracted_files.size(), 1u);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"Slide image extraction failed"});
  EXPECT_EQ(result.metadata.find("slide_images_extracted"), nullptr);
}

// The real renderer on a real presentation (a fixture this small is more than LibreOffice takes).
TEST(PowerPointExtractor, SlideImagesThroughLibreOffice) {
  const auto deck = testing::corpus_dir() / "pptx" / "markitdown-test.pptx";
  // Looks for soffice when created, just as the extractor's own converter does, so it tells
  // beforehand whether images can be made.
  OfficeConverter probe;
  if (!probe.soffice_path || !std::filesystem::exists(deck)) GTEST_SKIP() << "LibreOffice or the corpus missing";
  TempDir dir;
  PowerPointExtractor extractor(true);
  const auto result = extractor.extract(deck, dir / "out");
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.warnings.empty());
  // If both keys were missing, both sides would be -1 and agree; the check for at least two files
  // below rules that out.
  EXPECT_EQ(metadata_int(result, "slide_images_extracted"), metadata_int(result, "slide_count"));
  ASSERT_GE(result.extracted_files.size(), 2u);
  EXPECT_EQ(result.extracted_files[0], dir / "out" / "markitdown_test.txt");
  EXPECT_EQ(result.extracted_files[1], dir / "out" / "markitdown_test_slides" / "markitdown-test_slide_1.png");
  // A PNG file begins with one non-text byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(testing::read_file(result.extracted_files[1]).substr(1, 3), "PNG");
}

// A .ppt is taken only when every format is asked for, and then gives the text its .pptx twin
// gives; its slide images come through LibreOffice as a .pptx's do.
TEST(PowerPointExtractor, AnOlderPresentationIsReadOnRequestLikeItsTwin) {
  const auto deck = testing::repository_fixture("ppt/libreoffice_three_slides.ppt");
  EXPECT_FALSE(PowerPointExtractor().can_extract(deck));
  PowerPointExtractor all_formats(false, config::FormatChoice::all);
  ASSERT_TRUE(all_formats.can_extract(deck));
  // The test never creates these files, so the answer has to come from the name alone.
  for (const char* twin : {"show.ppsx", "macro.pptm", "template.potx"}) {
    EXPECT_FALSE(PowerPointExtractor().can_extract(twin)) << twin;
    EXPECT_TRUE(all_formats.can_extract(twin)) << twin;
  }
  TempDir dir;
  // Both inputs have the same stem, so each needs its own output folder or the second text would
  // land on the first.
  const auto older = all_formats.extract(deck, dir / "older");
  const auto newer = all_formats.extract(testing::repository_fixture("ppt/libreoffice_three_slides.pptx"), dir / "newer");
  ASSERT_TRUE(older.success) << ::testing::PrintToString(older.errors);
  ASSERT_EQ(older.extracted_files.size(), 1u);
  ASSERT_EQ(newer.extracted_files.size(), 1u);
  EXPECT_EQ(testing::read_file(older.extracted_files[0]), testing::read_file(newer.extracted_files[0]));
  EXPECT_EQ(metadata_int(older, "slide_count"), 3);

  OfficeConverter probe;
  // The text checks above have already run by now; only the drawing of slides is skipped.
  if (!probe.soffice_path) GTEST_SKIP() << "LibreOffice is not installed";
  PowerPointExtractor with_images(true, config::FormatChoice::all);
  const auto drawn = with_images.extract(deck, dir / "drawn");
  EXPECT_TRUE(drawn.warnings.empty()) << ::testing::PrintToString(drawn.warnings);
  EXPECT_EQ(metadata_int(drawn, "slide_images_extracted"), 3);
}

// Declares a 3 GiB presentation part in the central directory.
void inflate_declared_size(const std::filesystem::path& path, const std::string& part) {
  std::string bytes = testing::read_file(path);
  // Walks the central directory entries by their signature. In each, the uncompressed size is 4
  // bytes at offset 24 and the name starts at offset 46.
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    // Little-endian 00 00 00 C0 is 0xC0000000, or 3 GiB. The explicit length of 4 is needed
    // because the string would otherwise end at its first zero byte. Only the declared size
    // changes; the stored data stays small.
    if (bytes.compare(at + 46, part.size(), part) == 0) bytes.replace(at + 24, 4, std::string("\0\0\0\xC0", 4));
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(PowerPointExtractor, BadInputFailsWithAReason) {
  TempDir dir;
  const auto in = dir / "in";
  std::filesystem::create_directories(in);
  testing::ZipFixture().add("hello.txt", "hi").write(in / "plain.pptx");
  welcome_deck().write(in / "whole.pptx");
  const std::string whole = testing::read_file(in / "whole.pptx");
  // A zip's directory sits at its end, so the first half of the file has lost it.
  dir.write("in/truncated.pptx", whole.substr(0, whole.size() / 2));
  dir.write("in/empty.pptx", "");
  welcome_deck().write(in / "bomb.pptx");
  inflate_declared_size(in / "bomb.pptx", "ppt/presentation.xml");
  std::string encrypted_name;
  // Puts a zero byte after each letter, which is how UTF-16LE stores ASCII; compound files keep
  // their stream names that way.
  for (char c : std::string("EncryptedPackage")) encrypted_name += {c, '\0'};
  dir.write("in/locked.pptx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(700, '\0') +
                                  encrypted_name);
  // A package with just enough parts to reach the presentation and its one slide reference. The
  // slide part itself is never added, as both uses must be refused before it is read.
  const auto presentation_with = [](const std::string& prolog, const std::string& slide_target) {
    return testing::ZipFixture()
        .add("_rels/.rels", testing::relationships_xml({{"rId1", "officeDocument", "ppt/presentation.xml"}}))
        .add("ppt/presentation.xml", prolog + "<p:presentation " + testing::PRESENTATION_NAMESPACES +
                                         "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst></p:presentation>")
        .add("ppt/_rels/presentation.xml.rels", testing::relationships_xml({{"rId2", "slide", slide_target}}));
  };
  presentation_with("<!DOCTYPE p [<!ENTITY e \"e\">]>", "slides/slide1.xml").write(in / "doctype.pptx");
  // The target is resolved from the ppt folder, so four steps up lead above the package root.
  presentation_with("", "../../../../etc/slide1.xml").write(in / "climbing.pptx");

  const std::pair<const char*, const char*> cases[] = {
      {"plain.pptx", "not a valid .pptx file (no main document part)"},
      {"truncated.pptx", "not a valid .pptx file (the zip package is truncated or damaged)"},
      {"empty.pptx", "not a valid .pptx file (the file is empty)"},
      {"bomb.pptx", "part 'ppt/presentation.xml' inflates past the 256 MiB limit"},
      {"locked.pptx", "file is password-protected"},
      {"doctype.pptx", "part 'ppt/presentation.xml' contains a DOCTYPE or entity declarations, which are refused"},
      {"climbing.pptx", "relationship target '../../../../etc/slide1.xml' points outside the package"},
  };
  // One extractor takes all the cases in turn, and each result must hold exactly its own error, so
  // nothing may carry over from the file before.
  PowerPointExtractor extractor;
  for (const auto& [name, reason] : cases) {
    const auto result = extractor.extract(in / name, dir / "out");
    EXPECT_EQ(result.errors, std::vector<std::string>{"Failed to extract " + std::string(name) + ": " + reason}) << name;
    EXPECT_TRUE(result.extracted_files.empty()) << name;
  }
  // is_empty throws on a missing path, so this also requires that the output folder exists, with
  // nothing left in it.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST(PowerPointExtractor, EveryCorpusPresentationEndsInAResult) {
  const auto files = testing::corpus_files("pptx", ".pptx");
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  TempDir dir;
  PowerPointExtractor extractor;
  for (const auto& file : files) {
    const auto result = extractor.extract(file, dir / "out");
    EXPECT_TRUE(result.success) << file << ": " << (result.errors.empty() ? "" : result.errors.front());
    // Fails when the count is missing, since metadata_int then gives -1.
    EXPECT_GE(metadata_int(result, "slide_count"), 0) << file;
  }
  for (const auto& file : testing::corpus_files("bad", ".pptx")) {
    const auto result = extractor.extract(file, dir / "out");
    // A damaged file may still be read in part, so success is accepted here; a failure must give
    // exactly one error that names the file.
    if (!result.success) {
      ASSERT_EQ(result.errors.size(), 1u) << file;
      EXPECT_TRUE(result.errors.front().starts_with("Failed to extract " + file.filename().string() + ": ")) << file;
    }
  }
}

TEST(PowerPointExtractor, SkipDuringTheSlideConversionKillsLibreOfficeAtOnce) {
  TempDir dir;
  ScopedSearchPath path(stuck_soffice(dir).string() + ":" + std::getenv("PATH"));
  const auto deck = dir / "deck.pptx";
  welcome_deck().write(deck);
  PowerPointExtractor extractor(true);
  // Checked before the thread starts: a failed ASSERT returns at once, and destroying a thread
  // that was not joined would end the whole process.
  ASSERT_TRUE(extractor.converter.soffice_path);
  // extract() blocks this thread while the converter runs, so the interrupt has to come from
  // another one.
  std::thread user([&] {
    EXPECT_TRUE(testing::eventually([&] { return std::filesystem::exists(dir / "stuck/pids"); }));
    // The shell creates the pids file before echo fills it, so the file can exist while still
    // empty; the pause gives the ids time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    extractor.interrupt();
  });
  EXPECT_THROW(extractor.extract(deck, dir / "out"), ExtractionInterrupted);
  // Joined before the ids are read and before the locals the lambda refers to go away.
  user.join();
  // Zero means the id was not read. The helper would sleep for 60 seconds by itself, so being gone
  // within one second shows that it was killed.
  pid_t soffice = 0;
  pid_t helper = 0;
  std::ifstream(dir / "stuck/pids") >> soffice >> helper;
  ASSERT_GT(soffice, 0);
  // The whole group goes at once: neither the program nor what it started is left running.
  EXPECT_TRUE(testing::eventually([&] { return process_gone(soffice) && process_gone(helper); }, std::chrono::seconds(1)));
}

}  // namespace
}  // namespace vellumor
