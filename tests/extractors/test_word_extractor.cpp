/*
 * Runs WordExtractor over small packages and pins down exactly what it leaves behind: the text
 * file, the picture folder, the metadata counts, and the warnings, errors or log lines. Most tests
 * fill a DocxFixture and hand it to extract(), which writes it under in/, extracts into out/ and
 * reads the text back. Tests that need a damaged package, a step callback or a stored document
 * call the extractor directly. Paths and folder contents are part of what is checked, so a test
 * works in a temporary directory of its own.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "extractors/word.h"
#include "support/corpus_files.h"
#include "formats/docx_fixture.h"
#include "support/log_capture.h"
#include "support/repository_fixtures.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::DocxFixture;
using testing::TempDir;
using testing::word_paragraph;
using testing::word_style;
using testing::word_table;

// The line the text file puts above and below a heading and the TABLES title. Expected texts are
// built from it, so its width of 80 is checked along with them.
const std::string RULE(80, '=');

struct Extracted {
  ExtractionResult result;
  std::string text;  // the text file, or "" when none was written
};

Extracted extract(const TempDir& dir, const DocxFixture& fixture, const std::string& name = "doc.docx") {
  const auto path = dir / "in" / name;
  std::filesystem::create_directories(path.parent_path());
  fixture.write(path);
  WordExtractor extractor;
  Extracted extracted{extractor.extract(path, dir / "out"), ""};
  // The text file takes the input's name put through sanitize_filename: "My Report (final).docx"
  // is looked for as my_report_final.txt. When no such file exists, text stays empty and no error
  // is raised here.
  const auto text_file = dir / "out" / (BaseExtractor::sanitize_filename(name) + ".txt");
  if (std::filesystem::exists(text_file)) extracted.text = testing::read_file(text_file);
  return extracted;
}

// Gives -1 for an absent key, which no count can equal, so a missing entry fails a comparison with
// 0 as well. An entry of another type makes std::get throw.
std::int64_t metadata_int(const ExtractionResult& result, const std::string& key) {
  const auto* value = result.metadata.find(key);
  return value ? std::get<std::int64_t>(*value) : -1;
}

TEST(WordExtractor, WritesParagraphsHeadingsAndTablesInTheDocumentedLayout) {
  TempDir dir;
  DocxFixture fixture;
  fixture.styles = word_style("Normal", "Normal", true) + word_style("Heading1", "heading 1");
  // The empty paragraph and the outer spaces are there for counting and trimming: paragraph_count
  // is 3 although only two paragraphs leave text, and paragraphs inside cells are not in it. The
  // row of two empty cells still yields its separator, " | ", while the single empty cell that
  // opens the second table yields no line.
  fixture.body = word_paragraph("Annual Summary", "Heading1") + word_paragraph(" Figures are final. ") +
                 word_paragraph("") + word_table({{"Region", "Total"}, {"North", "950"}, {"", ""}}) +
                 word_table({{""}, {"Note"}}) + "<w:sectPr/>";
  const auto [result, text] = extract(dir, fixture);

  const std::string expected = "\n" + RULE + "\nAnnual Summary\n" + RULE + "\n\nFigures are final.\n\n\n" + RULE +
                               "\nTABLES\n" + RULE +
                               "\n\n--- Table 1 ---\nRegion | Total\nNorth | 950\n | \n\n--- Table 2 ---\nNote\n\n";
  EXPECT_EQ(text, expected);
  // Eight breaks come before the rule over TABLES, nine more reach the blank line after Table 1
  // and three belong to Table 2, which makes 20.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(metadata_int(result, "paragraph_count"), 3);
  EXPECT_EQ(metadata_int(result, "table_count"), 2);
  EXPECT_EQ(result.metadata.find("images_extracted"), nullptr);
  EXPECT_EQ(testing::as_paths(result.extracted_files), std::vector<std::filesystem::path>{dir / "out" / "doc.txt"});
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "doc_images"));
}

TEST(WordExtractor, HeadingIsDecidedByTheDisplayedStyleName) {
  struct Case {
    const char* stored_name;
    bool heading;
  };
  // The built-in names are stored in lower case yet count as headings, while "heading custom" is
  // no built-in and does not. Capitalised names need only begin with Heading: "Headings" qualifies
  // without a space or number. "header" shows that sharing the first letters is not enough.
  const Case cases[] = {
      {"heading 1", true}, {"heading 9", true},    {"Headings", true}, {"Heading Custom", true},
      {"title", false},    {"Title", false},       {"heading custom", false},  // a user's own name: not capitalised
      {"Normal", false},   {"header", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    DocxFixture fixture;
    fixture.styles = word_style("Normal", "Normal", true) + word_style("Chosen", c.stored_name);
    fixture.body = word_paragraph("Text", "Chosen");
    const std::string expected = c.heading ? "\n" + RULE + "\nText\n" + RULE + "\n\n" : "Text\n\n";
    EXPECT_EQ(extract(dir, fixture).text, expected) << c.stored_name;
  }
}

TEST(WordExtractor, UnstyledParagraphsTakeTheDefaultStyle) {
  TempDir dir;
  DocxFixture fixture;
  // A document whose default paragraph style is a heading style: every unstyled paragraph is one.
  fixture.styles = word_style("Base", "heading 2", true);
  // Two ways to end at the default: naming no style, and naming an id the styles do not define.
  // Each heading brings its own leading newline, hence two blank lines between the blocks.
  fixture.body = word_paragraph("Plain") + word_paragraph("Unknown id", "NoSuchStyle");
  EXPECT_EQ(extract(dir, fixture).text,
            "\n" + RULE + "\nPlain\n" + RULE + "\n\n\n" + RULE + "\nUnknown id\n" + RULE + "\n\n");
}

TEST(WordExtractor, ParagraphTextFollowsRunsRevisionsAndBreaks) {
  TempDir dir;
  DocxFixture fixture;
  // One paragraph with the containers and marks that text can sit in. A tab gives \t, a line break
  // and a carriage return each give \n, the page break nothing. Text inside the hyperlink, smart
  // tag, simple field, insertion and content control is kept. Deleted text and the field
  // instruction PAGE are dropped, while the field's result 7 stays. The no-break hyphen comes out
  // as a plain one, giving "&-x".
  fixture.body =
      "<w:p><w:r><w:t>A</w:t><w:tab/><w:t>B</w:t><w:br/><w:t>C</w:t><w:cr/><w:t>D</w:t>"
      "<w:br w:type=\"page\"/></w:r>"
      "<w:hyperlink r:id=\"rIdLink\"><w:r><w:t xml:space=\"preserve\"> link</w:t></w:r></w:hyperlink>"
      "<w:smartTag w:element=\"place\"><w:r><w:t xml:space=\"preserve\"> tag</w:t></w:r></w:smartTag>"
      "<w:fldSimple w:instr=\" DATE \"><w:r><w:t xml:space=\"preserve\"> field</w:t></w:r></w:fldSimple>"
      "<w:ins w:id=\"1\"><w:r><w:t xml:space=\"preserve\"> inserted</w:t></w:r></w:ins>"
      "<w:del w:id=\"2\"><w:r><w:delText> deleted</w:delText></w:r></w:del>"
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t xml:space=\"preserve\"> 7</w:t></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
      "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtContent><w:r><w:t xml:space=\"preserve\"> control"
      "</w:t></w:r></w:sdtContent></w:sdt>"
      "<w:r><w:t>&amp;</w:t><w:noBreakHyphen/><w:t>x</w:t></w:r></w:p>"
      // Spaces, a tab and no-break spaces only: counted, not written.
      "<w:p><w:r><w:t xml:space=\"preserve\"> \t\u00A0\u00A0 </w:t></w:r></w:p>";
  const auto [result, text] = extract(dir, fixture);
  EXPECT_EQ(text, "A\tB\nC\nD link tag field inserted 7 control&-x\n\n");
  EXPECT_EQ(metadata_int(result, "paragraph_count"), 2);
}

TEST(WordExtractor, TableRowsKeepColumnsAlignedAcrossEmptyAndMergedCells) {
  TempDir dir;
  DocxFixture fixture;
  const std::string span2 = "<w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>";
  // A row is left out when its joined line is empty, as with one empty cell; three empty cells
  // still give " |  | ". In the third table Wide covers two columns and is written twice, Tall is
  // repeated in the row its vertical merge reaches down to, and gridBefore puts an empty column
  // ahead of p, so each row keeps three columns.
  fixture.body =
      word_table({{"", "", ""}, {""}, {"a", "", "b"}}) +  // " |  | ", left out, "a |  | b"
      word_table({{""}, {""}}) +                          // every row left out
      "<w:tbl>"
      "<w:tr><w:tc>" + span2 + word_paragraph("Wide") + "</w:tc><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" +
      word_paragraph("Tall") + word_paragraph("second line") + "</w:tc></w:tr>"
      "<w:tr><w:tc>" + word_paragraph("x") + "</w:tc><w:tc>" + word_paragraph("y") +
      "</w:tc><w:tc><w:tcPr><w:vMerge/></w:tcPr>" + word_paragraph("") + "</w:tc></w:tr>"
      "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr><w:tc>" + word_paragraph("p") + "</w:tc><w:tc>" +
      word_paragraph("q") + "</w:tc></w:tr>"
      "</w:tbl>";
  const auto [result, text] = extract(dir, fixture);
  // No paragraph with text: the file begins with the table section.
  EXPECT_EQ(text, "\n" + RULE + "\nTABLES\n" + RULE +
                      "\n\n--- Table 1 ---\n |  | \na |  | b\n\n--- Table 2 ---\n\n--- Table 3 ---\n"
                      "Wide | Wide | Tall\nsecond line\nx | y | Tall\nsecond line\n | p | q\n\n");
  EXPECT_EQ(metadata_int(result, "paragraph_count"), 0);
  EXPECT_EQ(metadata_int(result, "table_count"), 3);
}

TEST(WordExtractor, ABodyTheQuickReaderGivesUpOnPartWayReadsLikeOneItReadsWhole) {
  // Over a megabyte, so the body is inflated ahead while it is read and crosses many chunks; the
  // CDATA section near the end sends the rest of the part to the full parser.
  std::string plain_body;
  std::string cdata_body;
  for (int i = 0; i < 12000; ++i) {
    const std::string text = "Paragraph " + std::to_string(i) + " of a long body, with &amp; an entity";
    plain_body += word_paragraph(text, i % 100 == 0 ? "Heading1" : "");
    // 11001 is no multiple of 100, so this paragraph is unstyled in both bodies, and the raw &
    // inside CDATA equals the escaped one of its twin once parsed. With 11001 paragraphs already
    // read, a switch that restarted or skipped would show as repeated or lost text.
    cdata_body += i == 11001 ? "<w:p><w:r><w:t><![CDATA[Paragraph 11001 of a long body, with & an entity]]></w:t></w:r></w:p>"
                             : word_paragraph(text, i % 100 == 0 ? "Heading1" : "");
  }
  // A table nested in a cell is neither a table of its own nor part of the cell's text.
  const std::string table = "<w:tbl><w:tr><w:tc>" + word_paragraph("outer") + word_table({{"inner"}}) +
                            "</w:tc></w:tr></w:tbl>";
  TempDir dir;
  DocxFixture plain;
  plain.styles = word_style("Heading1", "heading 1");
  plain.body = plain_body + table;
  DocxFixture cdata = plain;
  cdata.body = cdata_body + table;
  const auto [plain_result, plain_text] = extract(dir, plain, "plain.docx");
  const auto [cdata_result, cdata_text] = extract(dir, cdata, "cdata.docx");

  EXPECT_EQ(cdata_text, plain_text);
  EXPECT_TRUE(plain_text.starts_with("\n" + RULE + "\nParagraph 0 of a long body, with & an entity\n" + RULE + "\n\n"));
  EXPECT_TRUE(plain_text.ends_with("Paragraph 11999 of a long body, with & an entity\n\n\n" + RULE + "\nTABLES\n" +
                                   RULE + "\n\n--- Table 1 ---\nouter\n\n"));
  // Cell paragraphs, outer and inner alike, stay out of the 12000, and the nested table does not
  // raise the table count.
  EXPECT_EQ(metadata_int(cdata_result, "paragraph_count"), 12000);
  EXPECT_EQ(metadata_int(cdata_result, "table_count"), 1);
}

TEST(WordExtractor, ABodyDamagedAfterMuchTextFailsAndLeavesNoFile) {
  // Text well past what is written out before the body has ended, then a tag that never closes.
  std::string body;
  for (int i = 0; i < 10000; ++i) body += word_paragraph("Paragraph " + std::to_string(i) + " before the damage");
  const std::string document = "<w:document " + std::string(testing::WORD_NAMESPACES) + "><w:body>" + body +
                               "<w:p><w:r><w:t>cut</w:r></w:p></w:body></w:document>";
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  testing::ZipFixture()
      .add("_rels/.rels", testing::relationships_xml({{"rId1", "officeDocument", "word/document.xml"}}))
      .add("word/document.xml", document)
      .write(dir / "in" / "damaged.docx");
  const auto result = WordExtractor().extract(dir / "in" / "damaged.docx", dir / "out");

  EXPECT_FALSE(result.success);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_TRUE(result.errors.front().starts_with(
      "Failed to extract damaged.docx: part 'word/document.xml' is not well-formed XML"))
      << result.errors.front();
  EXPECT_TRUE(result.extracted_files.empty());
  // is_empty throws for a path that does not exist, so this also requires that the output folder
  // was made.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));  // neither the text file nor a staged piece of it
}

TEST(WordExtractor, ImagesTakeTheirExtensionFromTheContentTypeAndKeepTheirBytes) {
  TempDir dir;
  testing::LogCapture log;
  DocxFixture fixture;
  fixture.body = word_paragraph("Pictures");
  // Pictures are numbered in the order of these relationships, each taking the count written so
  // far plus one. A hyperlink between them or a picture that fails uses up no number, so rId9
  // gives image7 although rId8 stands before it.
  fixture.relationships = {
      {"rId1", "image", "http://example.com/linked-image.png", true},  // linked: no part to read
      {"rId2", "image", "media/image1.png"},
      {"rId3", "image", "media/image2.jpeg"},
      {"rId4", "image", "media/image3.gif"},
      {"rId5", "image", "media/image4.bmp"},
      {"rId6", "image", "media/image5.emf"},
      {"rId7", "image", "media/image6.tiff"},
      {"rId8", "hyperlink", "http://example.com", true},
      {"rId9", "image", "media/image7.jpg"},
      {"rId10", "image", "media/missing-image.png"},
      {"rId11", "image", "../../../outside-image.png"},
  };
  fixture.parts = {{"word/media/image1.png", "PNG"},  {"word/media/image2.jpeg", "JPEG"},
                   {"word/media/image3.gif", "GIF"},  {"word/media/image4.bmp", "BMP"},
                   {"word/media/image5.emf", "EMF"},  {"word/media/image6.tiff", "TIFF"},
                   {"word/media/image7.jpg", "JPG"}};
  // The content type decides the written extension: the .jpeg part becomes .jpg, and the EMF and
  // TIFF parts take .png with their bytes left as they are.
  fixture.overrides = {{"/word/media/image4.bmp", "image/bmp"},
                       {"/word/media/image5.emf", "image/x-emf"},
                       {"/word/media/image6.tiff", "image/tiff"},
                       {"/word/media/image7.jpg", "image/jpg"}};
  const auto [result, text] = extract(dir, fixture, "My Report (final).docx");

  const auto images = dir / "out" / "my_report_final_images";
  const std::pair<const char*, const char*> written[] = {{"image1.png", "PNG"}, {"image2.jpg", "JPEG"},
                                                         {"image3.gif", "GIF"}, {"image4.bmp", "BMP"},
                                                         {"image5.png", "EMF"}, {"image6.png", "TIFF"},
                                                         {"image7.jpg", "JPG"}};
  std::vector<std::filesystem::path> expected_files{dir / "out" / "my_report_final.txt"};
  for (const auto& [name, bytes] : written) {
    EXPECT_EQ(testing::read_file(images / name), bytes) << name;
    expected_files.push_back(images / name);
  }
  EXPECT_EQ(testing::as_paths(result.extracted_files), expected_files);
  EXPECT_EQ(metadata_int(result, "images_extracted"), 7);
  EXPECT_TRUE(result.success);
  // The linked picture comes before any embedded one: it names image 0 and takes no number.
  EXPECT_TRUE(log.contains("WARNING - Failed to extract image 0: relationship target "
                           "'http://example.com/linked-image.png' is outside the document"));
  // Both failures after the last good picture name image 7, the count of pictures written by then,
  // not the number the picture would have had.
  EXPECT_TRUE(log.contains("Failed to extract image 7: part 'word/media/missing-image.png' is missing"));
  EXPECT_TRUE(log.contains("Failed to extract image 7: relationship target '../../../outside-image.png' points "
                           "outside the package"));
  EXPECT_TRUE(log.contains("INFO - Extracted 7 images"));
  EXPECT_FALSE(std::filesystem::exists(dir / "outside-image.png"));
}

// A .doc is taken only when every format is asked for, and then gives the text and the pictures
// its .docx twin gives.
TEST(WordExtractor, AnOlderDocumentIsReadOnRequestLikeItsTwin) {
  const auto older = testing::repository_fixture("doc/layout.doc");
  EXPECT_FALSE(WordExtractor().can_extract(older));
  WordExtractor all_formats(config::FormatChoice::all);
  ASSERT_TRUE(all_formats.can_extract(older));
  // These names belong to no file the test makes, so the answer has to come from the name; .DOTM
  // shows that the extension's case does not matter.
  for (const char* twin : {"macro.docm", "letter.dotx", "letter.DOTM"}) {
    EXPECT_FALSE(WordExtractor().can_extract(twin)) << twin;
    EXPECT_TRUE(all_formats.can_extract(twin)) << twin;
  }
  TempDir dir;
  const auto from_doc = all_formats.extract(older, dir / "doc");
  const auto from_docx = all_formats.extract(testing::repository_fixture("doc/layout.docx"), dir / "docx");
  // The asserts come before the front() calls: a failed reading prints its errors here, and an
  // empty file list stops the test.
  ASSERT_TRUE(from_doc.success) << ::testing::PrintToString(from_doc.errors);
  ASSERT_FALSE(from_docx.extracted_files.empty());
  EXPECT_EQ(from_doc.extracted_files.front(), dir / "doc" / "layout.txt");
  EXPECT_EQ(testing::read_file(from_doc.extracted_files.front()), testing::read_file(from_docx.extracted_files.front()));
  EXPECT_EQ(metadata_int(from_doc, "table_count"), metadata_int(from_docx, "table_count"));
  // The twin's pictures are parts whose names the .docx rule for pictures passes over; the .doc
  // stores the same two, written under the .docx names.
  EXPECT_EQ(testing::as_paths(from_doc.extracted_files),
            (std::vector<std::filesystem::path>{dir / "doc" / "layout.txt", dir / "doc" / "layout_images" / "image1.png",
                                                dir / "doc" / "layout_images" / "image2.png"}));
  EXPECT_EQ(metadata_int(from_doc, "images_extracted"), 2);
}

TEST(WordExtractor, NothingToWriteIsAWarningNotAFailure) {
  TempDir dir;
  DocxFixture fixture;
  fixture.body = word_paragraph("   ") + word_paragraph("");
  const auto [result, text] = extract(dir, fixture);
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.extracted_files.empty());
  // The missing text is reported first, the fact that nothing at all was extracted second;
  // comparing whole vectors fixes that order.
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{"No text content found in document", "No data extracted from Word document"}));
  EXPECT_EQ(metadata_int(result, "paragraph_count"), 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "doc.txt"));
}

TEST(WordExtractor, SkipDuringTheTextKeepsTheTextAndWritesNoImage) {
  TempDir dir;
  DocxFixture fixture;
  fixture.body = word_paragraph("Kept");
  fixture.relationships = {{"rId1", "image", "media/image1.png"}};
  fixture.parts = {{"word/media/image1.png", "PNG"}};
  const auto path = dir / "doc.docx";
  fixture.write(path);
  WordExtractor extractor;
  // The request to stop arrives from inside the extractor's own announcement that the text step
  // begins. The text is still read to its end and saved, and ExtractionInterrupted is thrown
  // before a picture is written.
  extractor.set_substep_callback([&](const std::string& step) {
    if (step == "Extracting text content") extractor.interrupt();
  });
  EXPECT_THROW(extractor.extract(path, dir / "out"), ExtractionInterrupted);
  EXPECT_EQ(testing::read_file(dir / "out" / "doc.txt"), "Kept\n\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "doc_images"));
}

TEST(WordExtractor, SkipBetweenImagesStopsBeforeTheNextImage) {
  TempDir dir;
  DocxFixture fixture;
  fixture.body = word_paragraph("Kept");
  fixture.relationships = {{"rId1", "image", "media/image1.png"}, {"rId2", "image", "media/image2.png"}};
  fixture.parts = {{"word/media/image1.png", "PNG"}, {"word/media/image2.png", "PNG"}};
  const auto path = dir / "doc.docx";
  fixture.write(path);
  WordExtractor extractor;
  extractor.set_substep_callback([&](const std::string& step) {
    if (step == "Extracting embedded images") extractor.interrupt();
  });
  EXPECT_THROW(extractor.extract(path, dir / "out"), ExtractionInterrupted);
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "doc_images" / "image1.png"));
}

// A valid package whose central directory claims that word/document.xml inflates to 3 GiB.
void write_declared_bomb(const std::filesystem::path& path) {
  DocxFixture fixture;
  fixture.body = word_paragraph("tiny");
  fixture.write(path);
  std::string bytes = testing::read_file(path);
  const std::string name = "word/document.xml";
  // Walks the central directory by its entry signature. In an entry the uncompressed size is the
  // four bytes at offset 24 and the name begins at offset 46; searching on from at + 4 moves past
  // the signature just found. Local header and compressed data are left alone, so only the size
  // declared here is false.
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    if (bytes.compare(at + 46, name.size(), name) == 0) {
      // Stored low byte first, so the last byte supplies the 0xC0. The length is passed to replace
      // because the zero bytes would end a C string at once.
      const char huge[4] = {'\0', '\0', '\0', '\xC0'};  // 0xC0000000
      bytes.replace(at + 24, 4, huge, 4);
    }
  }
  // Four bytes replaced four, so the offsets stored in the package still hold. The temporary
  // stream closes at the end of the statement, before the extractor opens the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(WordExtractor, BadInputFailsWithAReasonAndWritesNothingOutside) {
  TempDir dir;
  const auto in = dir / "in";
  std::filesystem::create_directories(in);

  testing::ZipFixture().add("readme.txt", "no parts here").write(in / "plain.docx");
  DocxFixture valid;
  valid.body = word_paragraph("x");
  valid.write(in / "whole.docx");
  const std::string whole = testing::read_file(in / "whole.docx");
  // Keeping the first two thirds preserves the zip signature at the front but loses the
  // directory's end, which separates this case from text.docx, where there is no zip at all.
  dir.write("in/truncated.docx", whole.substr(0, whole.size() * 2 / 3));
  dir.write("in/text.docx", "plain text, not a document");
  write_declared_bomb(in / "bomb.docx");

  // The stream name as UTF-16 with the low byte first, made by putting a zero byte after each
  // letter.
  std::string encrypted_name;
  for (char c : std::string("EncryptedPackage")) encrypted_name += {c, '\0'};
  // The compound file signature, zero padding and that name are all this file holds, 1640 bytes in
  // total, and they suffice for the password reason.
  dir.write("in/locked.docx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1000, '\0') +
                                  encrypted_name + std::string(600, '\0'));

  DocxFixture doctype;
  doctype.body = word_paragraph("&xxe;");
  doctype.write(in / "doctype.docx");
  {
    // Rewrite the main part with an entity declaration in front.
    std::string document = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
                           "<w:document " + std::string(testing::WORD_NAMESPACES) + "><w:body>" +
                           word_paragraph("&xxe;") + "</w:body></w:document>";
    // The entity in this part names a local file. The DOCTYPE alone is reason to refuse the part,
    // so the reference in the body is not turned into text.
    testing::ZipFixture()
        .add("_rels/.rels", testing::relationships_xml({{"rId1", "officeDocument", "word/document.xml"}}))
        .add("word/document.xml", document)
        .write(in / "doctype.docx");
  }
  testing::ZipFixture()
      .add("_rels/.rels", testing::relationships_xml({{"rId1", "officeDocument", "../../../../tmp/document.xml"}}))
      .add("word/document.xml", "<w:document/>")
      .write(in / "climbing.docx");
  DocxFixture climbing_styles;
  climbing_styles.body = word_paragraph("x");
  // A styles target that climbs out of the package fails the whole document although its body is
  // sound, whereas a picture target that does so is merely logged and skipped.
  climbing_styles.relationships = {{"rIdS", "styles", "../../../../etc/styles.xml"}};
  climbing_styles.write(in / "climbing-styles.docx");

  const std::pair<const char*, const char*> cases[] = {
      {"plain.docx", "not a valid .docx file (no main document part)"},
      {"truncated.docx", "not a valid .docx file (the zip package is truncated or damaged)"},
      {"text.docx", "not a valid .docx file (not a zip package)"},
      {"locked.docx", "file is password-protected"},
      {"bomb.docx", "part 'word/document.xml' inflates past the 256 MiB limit"},
      {"doctype.docx", "part 'word/document.xml' contains a DOCTYPE or entity declarations, which are refused"},
      {"climbing.docx", "relationship target '../../../../tmp/document.xml' points outside the package"},
      {"climbing-styles.docx", "relationship target '../../../../etc/styles.xml' points outside the package"},
  };
  // One extractor goes through all the cases, so an error from one file must not show up in the
  // result of the next.
  WordExtractor extractor;
  for (const auto& [name, reason] : cases) {
    const auto result = extractor.extract(in / name, dir / "out");
    EXPECT_FALSE(result.success) << name;
    EXPECT_EQ(result.errors, std::vector<std::string>{"Failed to extract " + std::string(name) + ": " + reason}) << name;
    EXPECT_TRUE(result.extracted_files.empty()) << name;
  }
  // Only the output folder itself was made; nothing landed beside the input or the output.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  std::size_t entries = 0;
  // Counts the top level only: in and out are the two entries, and anything written beside them
  // would raise the number.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST(WordExtractor, EveryCorpusDocumentEndsInAResult) {
  auto files = testing::corpus_files("docx", ".docx");
  const auto bad = testing::corpus_files("bad", ".docx");
  // The good documents alone decide whether the test is skipped; an empty bad set just leaves the
  // second loop with nothing to do.
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  TempDir dir;
  WordExtractor extractor;
  for (const auto& file : files) {
    const auto result = extractor.extract(file, dir / "out");
    EXPECT_TRUE(result.success) << file << ": " << (result.errors.empty() ? "" : result.errors.front());
  }
  for (const auto& file : bad) {
    const auto result = extractor.extract(file, dir / "out");
    // A hostile file either fails with a reason or (when it is still readable) succeeds.
    if (!result.success) {
      ASSERT_EQ(result.errors.size(), 1u) << file;
      EXPECT_TRUE(result.errors.front().starts_with("Failed to extract " + file.filename().string() + ": ")) << file;
    }
  }
}

}  // namespace
}  // namespace vellumor
