/*
 * Holds the quick XML reader to the behaviour of expat by running the same bytes through both and
 * comparing the records. Recorder turns events into lines, and outcome adds a last line for
 * success or the error. with_expat gives the reference, and as_parsed goes through parse_stream,
 * which may start with FastScanner and hand over to expat. Since that handover doesn't show in the
 * record, quick_reader_takes drives FastScanner alone to tell whether it managed the whole
 * document. Fixed documents come first, then thousands with random damage.
 */
#include "formats/xml_fast_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formats/ooxml_error.h"
#include "formats/xml_stream_parser.h"

namespace vellumor::formats::xml {
namespace {

// Every event as a line; adjacent text pieces joined, since where expat cuts text is its own
// business. An exception ends the record with its message.
class Recorder : public StreamHandler {
 public:
  void start_element(std::string_view name, const Attributes& attributes) override {
    std::string line = "<" + std::string(name);
    // The brackets make empty values and spaces or line breaks at the edges visible in a failure.
    for (const auto& [key, value] : attributes) line += " " + std::string(key) + "=[" + std::string(value) + "]";
    add(line + ">");
  }
  void end_element(std::string_view name) override { add("</" + std::string(name) + ">"); }
  void text(std::string_view data) override {
    // Only the first piece after a tag opens a new line; later ones extend it. Pieces ab and c
    // therefore give the one line abc, the same as a single piece abc.
    if (!in_text_) lines.emplace_back();
    lines.back() += data;
    in_text_ = true;
  }

  std::vector<std::string> lines;

 private:
  void add(std::string line) {
    lines.push_back(std::move(line));
    // Any tag ends the current text, so text after it starts a line of its own.
    in_text_ = false;
  }
  bool in_text_ = false;
};

// Events seen before an error stay in the record, so two parsers match only if they fail after the
// same events and with the same message.
template <typename Parse>
std::vector<std::string> outcome(Parse parse) {
  Recorder recorder;
  try {
    parse(recorder);
    recorder.lines.push_back("ok");
  } catch (const std::exception& error) {
    recorder.lines.push_back(std::string("error: ") + error.what());
  }
  return recorder.lines;
}

std::vector<std::string> with_expat(const std::string& bytes) {
  return outcome([&](Recorder& recorder) { parse_with_expat(bytes, "part.xml", recorder); });
}

// The default piece is larger than any document here, so the bytes go in as one.
std::vector<std::string> as_parsed(const std::string& bytes, std::size_t piece = 1 << 20) {
  return outcome([&](Recorder& recorder) { parse_stream(bytes, "part.xml", recorder, piece); });
}

// Whether the quick reader reads the whole document by itself, fed piece by piece.
bool quick_reader_takes(const std::string& bytes, std::size_t piece) {
  Recorder recorder;
  FastScanner scanner(recorder);
  for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
    // False means the scanner gives the document up, and feeding stops there.
    if (!scanner.feed(bytes.data() + offset, std::min(piece, bytes.size() - offset))) return false;
  }
  // Each feed may succeed while the document is still incomplete, as with an element left open, so
  // only finish can settle it. For empty input the loop never runs and finish alone decides.
  return scanner.finish();
}

// One sheet with as many accepted forms as possible: a byte order mark, prefixes, both quote
// styles, comments, named and numeric references, characters of two to four bytes, and all kinds
// of line ends. It is also the starting point for the random damage below.
const std::string kSheet =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<!-- written by hand -->"
    "<x:worksheet xmlns:x=\"urn:x\" xmlns:r='urn:r'><x:sheetData>\r\n"
    "  <x:row r=\"1\" spans=\"1:3\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\"> caf\xC3\xA9 "
    "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 </x:t></x:is></x:c>"
    "<x:c r=\"B1\" t=\"str\"><x:f>A1&amp;\"&gt;\"</x:f><x:v>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; ]] &#65;&#x42;&#x263a;"
    "&#x1F600;&#13;&#10;</x:v></x:c><x:c r='C1' s=\"3\"><x:v>1.5</x:v></x:c></x:row>\r\n"
    "  <x:row r=\"2\"><x:c r=\"A2\" t=\"inlineStr\"><x:is><x:t>line\r\nbreak\rhere\ttab</x:t></x:is></x:c>"
    "<x:c r=\"B2\" a=\"tab\there\" b=\"line\r\nend\" c=\"&lt;&#9;&#10;\"/><!-- between - no, --><!---->"
    "</x:row></x:sheetData></x:worksheet>\n<!-- after -->\n";

TEST(XmlFastScanner, ReadsPlainOfficeXmlExactlyAsExpatDoes) {
  // Some entries sit close to a limit: a > inside an attribute value, a ] that ends nothing, zeros
  // before a character number, and &#xD;, which must stay a carriage return where a raw one would
  // become a newline.
  const std::vector<std::string> documents = {
      "<a/>",
      "<a></a>",
      "<a b=\"1\" c='2'>x</a>",
      "<?xml version='1.0'?><root>\n</root>\n\n",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>&#0000065;</r>",
      "<r><empty/><e a=\"x>y\">]&gt;</e></r>",
      "<r><a/>text<b\n/></r>",
      "<r><a/><b c=\"&#xD;\">\xC2\x85</b></r>",
      kSheet,
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document);
    // Pieces of one byte split every tag, reference and multi-byte character, so the scanner must
    // carry its state across calls at any point.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, document.size()}) {
      // Without this check the comparisons below could pass merely because expat had done the
      // work.
      EXPECT_TRUE(quick_reader_takes(document, piece)) << "piece " << piece;
    }
    EXPECT_EQ(as_parsed(document), with_expat(document));
    EXPECT_EQ(as_parsed(document, 3), with_expat(document));
  }
}

TEST(XmlFastScanner, LeavesEverythingElseToExpatWithTheSameOutcome) {
  const std::vector<std::string> documents = {
      // Read well by expat, not by the quick reader.
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>",
      std::string("\xFF\xFE<\0r\0>\0x\0<\0/\0r\0>\0", 16),
      "<r><a/><b><![CDATA[x<y & z]]></b><c/></r>",
      "<r><a/><?pi data?><b/></r>",
      "<r><caf\xC3\xA9 t=\"1\">x</caf\xC3\xA9></r>",
      // Refused or malformed: the same events up to the same error.
      "<!DOCTYPE r><r/>",
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
      "<r><a></b></r>",
      "<r><a>",
      "<r/><s/>",
      "<r/>junk",
      "junk<r/>",
      "<r a=\"1\" a=\"2\"/>",
      "<r a=1/>",
      "<r a=\"<\"/>",
      "<r>&nope;</r>",
      "<r>&#1;</r>",
      "<r>&#xD800;</r>",
      "<r>\xC0\x80</r>",
      "<r>\x80</r>",
      "<r>\xE2\x82</r>",
      "<r>\xEF\xBF\xBE</r>",
      "<r>\x01</r>",
      "<r>a]]>b</r>",
      "<r><!-- a -- b --></r>",
      "<r><!-- a ---></r>",
      "<r>< a/></r>",
      "<r><a/ ></r>",
      "<r>text",
      " <?xml version=\"1.0\"?><r/>",
      "<?xml version=\"2.0\"?><r/>",
      "",
      "   ",
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document);
    // Guards the list itself: an entry that the scanner learns to read belongs in the test above.
    // The + 1 sends the document in one piece and keeps the piece size above zero.
    EXPECT_FALSE(quick_reader_takes(document, document.size() + 1));
    // For <r><a></b></r> both records must show the two start tags once and then the same error,
    // so a handover may neither repeat nor lose events.
    EXPECT_EQ(as_parsed(document), with_expat(document));
  }
}

TEST(XmlFastScanner, HandlerExceptionsComeAtTheSameEventEitherWay) {
  // The handler stops at the third cell; the document goes wrong only after it.
  const std::string document = "<r><c>1</c><c>2</c><c>3</c><c>4</c><bad a=1/></r>";
  struct Stopping : Recorder {
    void start_element(std::string_view name, const Attributes& attributes) override {
      // The count rises only for c elements, because && stops at other names. The throw comes
      // before recording, so the third start tag isn't in the lines.
      if (name == "c" && ++cells == 3) throw std::runtime_error("third cell");
      Recorder::start_element(name, attributes);
    }
    int cells = 0;
  };
  const auto run = [&](auto parse) {
    Stopping handler;
    try {
      parse(handler);
    } catch (const std::exception& error) {
      handler.lines.push_back(error.what());
    }
    return handler.lines;
  };
  const auto quick = run([&](Stopping& handler) { parse_stream(document, "p.xml", handler); });
  EXPECT_EQ(quick, run([&](Stopping& handler) { parse_with_expat(document, "p.xml", handler); }));
  // Equal records could also mean that both runs failed early in the same way; this shows that the
  // handler's exception ended them, before the faulty attribute mattered.
  EXPECT_EQ(quick.back(), "third cell");
}

// Random damage to a plain sheet: whatever the quick reader makes of it, the outcome is expat's.
TEST(XmlFastScanner, DamagedDocumentsGiveExpatsOutcome) {
  // Pieces that carry meaning in XML, plus a control character and the single bytes of a split
  // two-byte character. The zero byte needs the counted constructor, as the literal "\0" would
  // make an empty string.
  const std::string alphabet[] = {"<", ">", "&", ";", "\"", "'", "/", "=", "!", "?", "[", "]", "-", " ", "\r",
                                  "\n", "\t", std::string(1, '\0'), "\x01", "\xC3", "\xA9", "\xEF\xBF\xBE", "#",
                                  "x", "amp", "&#", "<!--", "-->", "]]>", "<?", "a", ":"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string document = kSheet;
    const int damages = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < damages; ++k) {
      // The document can't run empty: at most three damages remove eight bytes each, and the sheet
      // is far longer.
      const std::size_t at = random() % document.size();
      switch (random() % 3) {
        case 0:
          document.replace(at, 1, alphabet[random() % std::size(alphabet)]);
          break;
        case 1:
          document.erase(at, 1 + random() % 8);
          break;
        default:
          document.insert(at, alphabet[random() % std::size(alphabet)]);
      }
    }
    const auto expected = with_expat(document);
    // Stops at the first difference and prints the round and the document, enough to turn the case
    // into a fixed one.
    ASSERT_EQ(as_parsed(document), expected) << "round " << round << ": " << document;
    // In pieces, so that tokens and texts straddle them.
    ASSERT_EQ(as_parsed(document, 1 + round % 13), expected) << "round " << round << ": " << document;
  }
}

}  // namespace
}  // namespace vellumor::formats::xml
