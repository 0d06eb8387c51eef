// The Markdown writer, read back through GitHub's own renderer: text reads as itself, and the
// blocks come out as the structure they stand for.

#include "core/markdown.h"

#include <gtest/gtest.h>

#include "support/gfm.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::html_elements;
using testing::html_escaped;
using testing::TempDir;

class MarkdownWriter : public ::testing::Test {
 protected:
  std::string render(const std::string& markdown) {
    const auto html = testing::render_gfm(markdown, dir_.path());
    if (!html) {
      skipped_ = true;
      return {};
    }
    return *html;
  }
  void SetUp() override {
    if (!platform::find_executable("cmark-gfm")) GTEST_SKIP() << "cmark-gfm is not installed";
  }

  TempDir dir_;
  bool skipped_ = false;
};

// Document text that looks like markup, in a paragraph, a heading, a list item and a table cell.
TEST_F(MarkdownWriter, TextThatLooksLikeMarkupReadsAsItself) {
  const std::vector<std::string> texts = {
      "*not emphasis*",       "_nor this_",          "**nor bold**",          "# not a heading",
      "## nor this",          "<b>not HTML</b>",     "<!-- kept -->",         "a | b | c",
      "[not](a link)",        "![not](a picture)",   "1. not a list",         "12) nor this",
      "- not an item",        "+ nor this",          "> not a quote",         "`not code`",
      "~~not struck~~",       "&amp; stays",         "===",                   "---",
      "back\\slash\\",        "C# and F#",           "50% * 2 = 100%",        "<tag attribute=1>",
      "   indented",          "tab\tinside",         "ends with #",           "=heading?",
  };
  for (const std::string& text : texts) {
    markdown::Blocks blocks;
    blocks.paragraph(markdown::escape(text));
    blocks.heading(2, markdown::escape(text));
    blocks.list_item(0, false, markdown::escape(text));
    blocks.table({{markdown::escape(text)}, {markdown::escape(text)}});
    const std::string html = render(blocks.take());
    std::string shown = text;
    shown.erase(0, shown.find_first_not_of(' '));
    const std::string expected = html_escaped(shown);
    EXPECT_EQ(html_elements(html, "p"), std::vector<std::string>{expected}) << text << "\n" << html;
    EXPECT_EQ(html_elements(html, "h2"), std::vector<std::string>{expected}) << text;
    EXPECT_EQ(html_elements(html, "li"), std::vector<std::string>{expected}) << text;
    EXPECT_EQ(html_elements(html, "th"), std::vector<std::string>{expected}) << text;
    EXPECT_EQ(html_elements(html, "td"), std::vector<std::string>{expected}) << text;
  }
}

// The renderer links web addresses in text by their characters as written, so an escape inside
// one would show and change where it leads.
TEST_F(MarkdownWriter, WebAddressesInTextBecomeLinksToThemselves) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // text, the paragraph's HTML
      {"see http://example.org/Culmann_plugin_1.3.html.",
       "see <a href=\"http://example.org/Culmann_plugin_1.3.html\">http://example.org/Culmann_plugin_1.3.html</a>."},
      {"(www.example.com/a_b?q=1)", "(<a href=\"http://www.example.com/a_b?q=1\">www.example.com/a_b?q=1</a>)"},
      {"ftp://files.example.com/x_1, and on", "<a href=\"ftp://files.example.com/x_1\">ftp://files.example.com/x_1</a>, and on"},
  };
  for (const auto& [text, expected] : cases) {
    markdown::Blocks blocks;
    blocks.paragraph(markdown::escape(text));
    const std::string html = render(blocks.take());
    EXPECT_EQ(html_elements(html, "p"), std::vector<std::string>{expected}) << text;
  }
}

TEST_F(MarkdownWriter, EmphasisHugsItsTextAndLinksKeepTheirTargets) {
  markdown::Inline line;
  line.text("plain ");
  line.text("bold ", {true, false});
  line.text("still bold", {true, false});
  line.text(" and ");
  line.text(" italic ", {false, true});
  line.text("both", {true, true});
  line.text(" ");
  line.link("a (paren) link", "https://example.com/a b_(c)");
  line.text(" ", {true, false});  // emphasis of nothing but a space is no emphasis
  line.link("   ", "https://example.com/nothing");
  const std::string html = render([&] {
    markdown::Blocks blocks;
    blocks.paragraph(line.take());
    return blocks.take();
  }());
  EXPECT_EQ(html_elements(html, "p"),
            std::vector<std::string>{"plain <strong>bold still bold</strong> and  <em>italic</em> "
                                     "<em><strong>both</strong></em> <a href=\"https://example.com/a%20b_(c)\">a "
                                     "(paren) link</a>"})
      << html;
}

TEST_F(MarkdownWriter, LineBreaksStayInsideTheirBlock) {
  markdown::Inline line;
  line.text("first");
  line.line_break();
  line.text("# second", {true, false});
  line.line_break();
  line.line_break();
  line.text("1. third");
  const std::string text = line.take();
  markdown::Blocks blocks;
  blocks.paragraph(text);
  blocks.list_item(0, true, text);
  blocks.quote(text);
  blocks.table({{"head"}, {text}});
  const std::string html = render(blocks.take());
  const std::string broken = "first<br />\n# <strong>second</strong><br />\n1. third";
  EXPECT_EQ(html_elements(html, "p"), (std::vector<std::string>{broken, broken})) << html;  // the quote's too
  EXPECT_EQ(html_elements(html, "li"), std::vector<std::string>{broken});
  EXPECT_EQ(html_elements(html, "td"), std::vector<std::string>{"first<br># <strong>second</strong><br>1. third"});
}

// A delimiter between punctuation inside it and a letter or digit outside it opens or closes
// nothing, so emphasis that starts or ends with punctuation leaves that punctuation outside.
TEST_F(MarkdownWriter, EmphasisNextToPunctuationStillRenders) {
  const struct {
    std::vector<std::pair<std::string, markdown::Emphasis>> runs;
    std::string html;
  } cases[] = {
      {{{"foo.", {true, false}}, {"bar", {}}}, "<strong>foo</strong>.bar"},
      {{{"a", {}}, {"(b)", {false, true}}, {"c", {}}}, "a(<em>b</em>)c"},
      {{{"x", {}}, {"\xE2\x80\x9Cquoted\xE2\x80\x9D", {true, false}}, {"y", {}}},
       "x\xE2\x80\x9C<strong>quoted</strong>\xE2\x80\x9Dy"},
      {{{"1", {}}, {"$5", {true, false}}, {"0", {}}}, "1$<strong>5</strong>0"},
      {{{"a", {}}, {"...", {true, false}}, {"b", {}}}, "a...b"},
  };
  for (const auto& c : cases) {
    markdown::Inline line;
    for (const auto& [text, emphasis] : c.runs) line.text(text, emphasis);
    markdown::Blocks blocks;
    blocks.paragraph(line.take());
    const std::string html = render(blocks.take());
    EXPECT_EQ(html_elements(html, "p"), std::vector<std::string>{c.html}) << html;
  }
}

// Levels that jump, kinds that change, numbers past 9 (whose text starts a column later).
TEST_F(MarkdownWriter, ListsNestByLevel) {
  markdown::Blocks blocks;
  blocks.paragraph("before");
  blocks.list_item(0, false, "a");
  blocks.list_item(2, false, "a.1, asked two levels down");
  blocks.list_item(1, true, "a.2");
  for (int i = 3; i <= 11; ++i) blocks.list_item(1, true, "a." + std::to_string(i));
  blocks.list_item(2, false, "a.11.1");
  blocks.list_item(0, false, "b");
  blocks.paragraph("after");
  blocks.list_item(3, true, "c, a new list");
  const std::string markdown = blocks.take();
  const std::string html = render(markdown);
  std::string shape;
  for (std::size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
    for (const char* tag : {"<ul>", "</ul>", "<ol>", "</ol>", "<ol start", "<p>"}) {
      if (html.compare(at, std::string(tag).size(), tag) == 0) shape += std::string(tag) + " ";
    }
  }
  EXPECT_EQ(shape, "<p> <ul> <ul> </ul> <ol> <ul> </ul> </ol> </ul> <p> <ol> </ol> ") << markdown << html;
  const auto items = html_elements(html, "li");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(html_elements(html, "p"), (std::vector<std::string>{"before", "after"}));
  EXPECT_NE(html.find("<li>a.11.1</li>"), std::string::npos) << markdown;
  EXPECT_NE(html.find("<li>c, a new list</li>"), std::string::npos);
}

TEST_F(MarkdownWriter, TablesKeepEveryCellInItsColumn) {
  markdown::Blocks blocks;
  blocks.table({{"Name", "Note"}, {"short row"}, {"a", "b", "c: wider than the header"}, {"", ""}});
  blocks.table({});
  const std::string html = render(blocks.take());
  EXPECT_EQ(html_elements(html, "th"), (std::vector<std::string>{"Name", "Note", ""})) << html;
  EXPECT_EQ(html_elements(html, "td"),
            (std::vector<std::string>{"short row", "", "", "a", "b", "c: wider than the header", "", "", ""}));
  EXPECT_EQ(html_elements(html, "table").size(), 1u);
}

TEST(MarkdownText, PlainTextBecomesParagraphsWithSplitWordsJoined) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"one line", "one line\n"},
      {"a para-\ngraph of\nthree lines\n\nnext", "a paragraph of three lines\n\nnext\n"},
      {"Jean-\nLuc keeps his hyphen", "Jean-Luc keeps his hyphen\n"},
      {"soft\xC2\xAD\nhyphen", "softhyphen\n"},
      {"  \n\n  ", ""},
      {"*starred*\n# hashed", "\\*starred\\* # hashed\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(markdown::text_paragraphs(text), expected) << text;
}

}  // namespace
}  // namespace vellumor
