/*
 * Checks the two ways of reading XML: xml::parse, which builds a tree, and parse_stream and
 * parse_part, which send events to a handler. The tree tests look up elements and attributes by
 * local name. The stream tests use handlers that record, count or throw, on a string or on a part
 * inside a zip package. Both sides draw on the HOSTILE documents, which must be refused as
 * unsafe_xml, a different kind from malformed_xml.
 */
#include <gtest/gtest.h>

#include "formats/ooxml_error.h"
#include "formats/ooxml_package.h"
#include "formats/xml_document.h"
#include "formats/xml_stream_parser.h"
#include "formats/zip_archive.h"
#include "formats/zip_fixture.h"
#include "support/temp_dir.h"

namespace vellumor::formats {
namespace {

// Records the events as one line of text so that a whole parse compares at once.
class RecordingHandler : public xml::StreamHandler {
 public:
  void start_element(std::string_view name, const xml::Attributes& attributes) override {
    events += "<" + std::string(name);
    for (const auto& [key, value] : attributes) events += " " + std::string(key) + "=" + std::string(value);
    events += ">";
  }
  void end_element(std::string_view name) override { events += "</" + std::string(name) + ">"; }
  // Text is added as it comes, without a separator, so it doesn't matter into how many pieces the
  // parser cuts it.
  void text(std::string_view data) override { events += data; }
  std::string events;
};

// An entity built from other entities, one that points to a local file, and a DOCTYPE that
// declares nothing. The last shows that the DOCTYPE alone is enough for refusal.
const char* const HOSTILE[] = {
    ("<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>"
     "<root>&lol2;</root>"),
    "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><root>&xxe;</root>",
    "<!DOCTYPE root><root/>",
};

TEST(XmlDocument, ParsesByLocalNameKeepingSignificantSpace) {
  // The bytes start with a UTF-8 byte order mark, and the prefix x is never declared, so parsing
  // must not depend on resolving namespaces.
  const std::string bytes =
      "\xEF\xBB\xBF<w:document xmlns:w=\"urn:w\" xmlns:r=\"urn:r\"><w:p><w:t xml:space=\"preserve\"> </w:t>"
      "<w:t>a&amp;b&#x263A;</w:t></w:p><x:sldId id=\"256\" r:id=\"rId2\"/></w:document>";
  const auto document = xml::parse(bytes, "part.xml");
  const auto root = document->document_element();
  EXPECT_TRUE(xml::is(root, "document"));
  const auto paragraph = xml::child(root, "p");
  // A text made only of a space must survive; dropping it would join the words on either side.
  EXPECT_STREQ(paragraph.first_child().text().get(), " ");
  EXPECT_STREQ(paragraph.last_child().text().get(), "a&b\u263A");
  const auto slide = xml::child(root, "sldId");
  // The element has both id and r:id. The plain lookup must give 256 and the prefixed one rId2,
  // whichever comes first.
  EXPECT_EQ(xml::attribute(slide, "id"), "256");
  EXPECT_EQ(xml::prefixed_attribute(slide, "id"), "rId2");
  // A missing attribute reads as an empty string, so callers can't tell it from an empty one.
  EXPECT_EQ(xml::attribute(slide, "missing"), "");
  EXPECT_FALSE(xml::child(root, "missing"));
}

TEST(XmlDocument, ReadsUtf16Parts) {
  static const char bytes[] = "\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0";
  // The length is passed because UTF-16 is full of zero bytes, and a string built from the pointer
  // alone would end after three. The - 1 drops the literal's own terminator and keeps the zero
  // that completes the last character.
  const std::string utf16(bytes, sizeof bytes - 1);
  const auto document = xml::parse(utf16, "part.xml");
  EXPECT_STREQ(document->document_element().text().get(), "\xC3\xA9");
}

TEST(XmlDocument, RefusesDoctypeAndReportsMalformedXml) {
  for (const char* bytes : HOSTILE) {
    try {
      xml::parse(bytes, "word/document.xml");
      ADD_FAILURE() << bytes;
    } catch (const PackageError& error) {
      EXPECT_EQ(error.kind(), PackageError::Kind::unsafe_xml) << bytes;
    }
  }
  // Empty and blank input count as malformed, since there is no root element.
  const char* const malformed[] = {"<root><open></root>", "", "   "};
  for (const char* bytes : malformed) {
    try {
      xml::parse(bytes, "word/document.xml");
      ADD_FAILURE() << bytes;
    } catch (const PackageError& error) {
      EXPECT_EQ(error.kind(), PackageError::Kind::malformed_xml) << bytes;
      EXPECT_TRUE(std::string(error.what()).starts_with("part 'word/document.xml' ")) << error.what();
    }
  }
}

TEST(XmlStreamParser, DeliversEventsWithoutPrefixes) {
  RecordingHandler handler;
  xml::parse_stream("<x:sheet xmlns:x=\"urn:x\"><x:c r=\"A1\" t=\"s\"><x:v>1&lt;2</x:v></x:c></x:sheet>", "s.xml",
                    handler);
  // The xmlns declaration isn't reported as an attribute, and &lt; arrives already decoded.
  EXPECT_EQ(handler.events, "<sheet><c r=A1 t=s><v>1<2</v></c></sheet>");
}

TEST(XmlStreamParser, StreamsFromAPackagePartAndRefusesDoctype) {
  testing::TempDir dir;
  std::string rows;
  // About 300 KB of rows, so the part is far larger than a single small read.
  for (int i = 0; i < 20000; ++i) rows += "<row r=\"" + std::to_string(i) + "\"/>";
  testing::ZipFixture()
      .add("sheet.xml", "<sheet>" + rows + "</sheet>")
      .add("evil.xml", HOSTILE[0])
      .add("broken.xml", "<sheet><row></sheet>")
      .write(dir / "book.xlsx");
  OoxmlPackage package(dir / "book.xlsx", ".xlsx");

  struct CountingHandler : xml::StreamHandler {
    // The comparison adds 1 for a row and 0 for anything else, such as the enclosing sheet
    // element.
    void start_element(std::string_view name, const xml::Attributes&) override { rows += name == "row"; }
    void end_element(std::string_view) override {}
    void text(std::string_view) override {}
    int rows = 0;
  } counter;
  xml::parse_part(package, "sheet.xml", counter);
  EXPECT_EQ(counter.rows, 20000);

  RecordingHandler handler;
  try {
    xml::parse_part(package, "evil.xml", handler);
    FAIL();
  } catch (const PackageError& error) {
    EXPECT_EQ(error.kind(), PackageError::Kind::unsafe_xml);
    EXPECT_STREQ(error.what(), "part 'evil.xml' contains a DOCTYPE or entity declarations, which are refused");
  }
  EXPECT_THROW(xml::parse_part(package, "broken.xml", handler), PackageError);
}

TEST(XmlStreamParser, HandlerExceptionsPassThrough) {
  // parse_stream must let the handler's own exception out to the caller, which is how a handler
  // can stop a parse early.
  struct Throwing : RecordingHandler {
    void start_element(std::string_view name, const xml::Attributes&) override {
      if (name == "stop") throw std::runtime_error("stopped by handler");
    }
  } handler;
  EXPECT_THROW(xml::parse_stream("<a><b/><stop/><c/></a>", "a.xml", handler), std::runtime_error);
}

}  // namespace
}  // namespace vellumor::formats
