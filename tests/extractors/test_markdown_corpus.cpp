// Real documents' tables in the Markdown: every Word and PowerPoint table cell the readers find
// comes out of GitHub's renderer as a cell of a table row, whatever characters it holds.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "extractors/powerpoint.h"
#include "extractors/word.h"
#include "formats/doc_document.h"
#include "formats/docx_document.h"
#include "formats/ppt_document.h"
#include "formats/pptx_document.h"
#include "support/corpus_files.h"
#include "support/gfm.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

// Cell text compared as a reader sees it: tags and line breaks gone, entities read, white space
// collapsed.
std::string normal(std::string text, bool html) {
  if (html) {
    static const std::regex line_break("<br ?/?>");
    static const std::regex tag("<[^>]*>");
    text = std::regex_replace(text, line_break, " ");
    text = std::regex_replace(text, tag, "");
    for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
      for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, entity.size(), character);
    }
  }
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A .doc's cells as texts; a .docx's as their parts give them, where a merged cell's text is in
// its first cell only and a table nested in a cell is part of the cell.
class TableCells final : public formats::WordBodyHandler {
 public:
  void paragraph(std::string_view, std::string_view) override {}
  void table(formats::WordTable table) override {
    for (const auto& row : table.rows) {
      for (const auto& cell : row) cells.push_back(cell);
    }
  }
  bool wants_parts() const override { return true; }
  void table_parts(formats::WordTable, formats::WordTableParts table) override {
    for (const auto& row : table.rows) {
      for (const auto& cell : row) {
        std::string text;
        for (const auto& paragraph : cell.paragraphs) {
          for (const auto& run : paragraph.runs) {
            if (run.kind == formats::WordRun::Kind::text) text += run.text;
          }
          text += '\n';
        }
        cells.push_back(text);
      }
    }
  }
  std::vector<std::string> cells;
};

std::vector<std::string> slide_table_cells(const formats::Presentation& presentation) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < presentation.slide_count(); ++i) {
    formats::SlideOutline outline;
    presentation.outlined_slide(i, outline);
    for (const auto& block : outline.blocks) {
      for (const auto& row : block.table) {
        for (const auto& cell : row) {
          std::string text;
          for (const auto& paragraph : cell) {
            for (const auto& run : paragraph.runs) text += run.text;
            text += '\n';
          }
          cells.push_back(text);
        }
      }
    }
  }
  return cells;
}

// A Word note's reference ("[^2]") is no text of the cell. The renderer here reads no footnotes:
// a reference shows as itself, or as a link where its definition reads as a link's.
std::set<std::string> rendered_cells(const std::string& markdown, const testing::TempDir& dir) {
  const auto html = testing::render_gfm(markdown, dir.path());
  std::set<std::string> cells;
  if (!html) return cells;
  static const std::regex linked_reference("<a href=\"[^\"]*\">\\^[0-9]+</a>");
  static const std::regex reference("\\[\\^[0-9]+\\]");
  for (const char* tag : {"td", "th"}) {
    for (const auto& cell : testing::html_elements(*html, tag)) {
      const std::string references = std::regex_replace(cell, linked_reference, "");
      cells.insert(normal(std::regex_replace(references, reference, ""), true));
    }
  }
  return cells;
}

TEST(MarkdownCorpus, EveryTableCellIsACellOfTheMarkdown) {
  if (!platform::find_executable("cmark-gfm")) GTEST_SKIP() << "cmark-gfm is not installed";
  std::vector<std::filesystem::path> documents;
  for (const char* kind : {"docx", "doc", "pptx", "ppt"}) {
    const auto found = testing::corpus_files(kind, std::string(".") + kind);
    documents.insert(documents.end(), found.begin(), found.end());
  }
  if (documents.empty()) GTEST_SKIP() << "no corpus documents in " << testing::corpus_dir();
  std::size_t checked = 0;
  for (const auto& document : documents) {
    const std::string extension = document.extension().string();
    std::vector<std::string> cells;
    std::unique_ptr<BaseExtractor> extractor;
    try {
      if (extension == ".docx" || extension == ".doc") {
        TableCells collector;
        if (extension == ".doc") formats::DocDocument(document).read_body(collector);
        else formats::DocxDocument(document).read_body(collector);
        cells = std::move(collector.cells);
        extractor = std::make_unique<WordExtractor>(config::FormatChoice::all);
      } else {
        cells = extension == ".ppt" ? slide_table_cells(formats::PptDocument(document))
                                    : slide_table_cells(formats::PptxDocument(document));
        extractor = std::make_unique<PowerPointExtractor>(false, config::FormatChoice::all);
      }
    } catch (const std::exception&) {
      continue;  // a document its reader refuses has no Markdown either
    }
    testing::TempDir dir;
    extractor->write_markdown(true);
    extractor->extract(document, dir / "out");
    const auto file = dir / "out" / (BaseExtractor::sanitize_filename(document.filename().string()) + ".md");
    std::vector<std::string> wanted;
    for (const auto& cell : cells) {
      if (!normal(cell, false).empty()) wanted.push_back(normal(cell, false));
    }
    if (wanted.empty()) continue;
    ASSERT_TRUE(std::filesystem::exists(file)) << document;
    const std::set<std::string> rendered = rendered_cells(testing::read_file(file), dir);
    std::size_t missing = 0;
    for (const auto& cell : wanted) {
      if (rendered.count(cell) > 0) continue;
      if (++missing <= 3) ADD_FAILURE() << document.filename() << ": a table cell is not a cell of the Markdown: " << cell;
    }
    checked += wanted.size();
  }
  std::printf("  %zu table cells of %zu corpus documents checked\n", checked, documents.size());
}

}  // namespace
}  // namespace vellumor
