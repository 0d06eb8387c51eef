/*
 * Assembles small .xlsx packages from sheets, strings and pictures that a test describes through
 * chained calls. The calls only collect data; write() turns it into XML parts with the
 * relationships that link them, applies the overrides last and passes everything to ZipFixture.
 * Charts and pictures attach to the sheet added most recently, so a sheet has to come first. The
 * helpers at the end produce the row and cell XML that sheet() expects. Names and texts go into
 * the XML as given, so callers must escape characters such as & and < themselves.
 */
#pragma once
// Small .xlsx workbooks written by the tests: exactly the sheets, strings, styles, charts and
// pictures a test needs. Header-only: shared by the reader and the extractor tests.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/zip_fixture.h"

namespace vellumor::testing {

// Cell styles every fixture workbook has: 0 plain, 1 date (built-in 14), 2 custom date-time,
// 3 time (built-in 21), 4 custom elapsed hours.
enum FixtureStyle { kPlain = 0, kDate = 1, kDateTime = 2, kTime = 3, kDuration = 4 };

// Worksheets and chart sheets share one numbering that starts at 1. A chart sheet added second
// becomes rId2 with the part xl/chartsheets/sheet2.xml, even though there is no
// chartsheets/sheet1.xml.
class XlsxFixture {
 public:
  struct Picture {
    std::string bytes;
    std::string extension;
    bool missing_part = false;  // the relationship points at a part the package lacks
  };

  // sheet_data is the inner XML of <sheetData> ("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\">...").
  XlsxFixture& sheet(std::string name, std::string sheet_data) {
    sheets_.push_back({std::move(name), std::move(sheet_data), false, 0, {}});
    return *this;
  }
  XlsxFixture& chart_sheet(std::string name) {
    // Starts with one chart, so a following charts(1) makes it two.
    sheets_.push_back({std::move(name), "", true, 1, {}});
    return *this;
  }
  XlsxFixture& charts(std::size_t count) {
    // Adds to the count, so repeated calls sum up. back() needs at least one sheet.
    sheets_.back().charts += count;
    return *this;
  }
  XlsxFixture& picture(std::string bytes, std::string extension = "png", bool missing_part = false) {
    // The extension ends up in the part name. Among image types, write() declares content types
    // for png and jpeg.
    sheets_.back().pictures.push_back({std::move(bytes), std::move(extension), missing_part});
    return *this;
  }
  XlsxFixture& shared_strings(std::vector<std::string> strings) {
    // Replaces any earlier list. Cells refer to a string by its position, counted from 0; with an
    // empty list no shared strings part is written.
    strings_ = std::move(strings);
    return *this;
  }
  XlsxFixture& date_1904() {
    date_1904_ = true;
    return *this;
  }
  // Replaces one part's content after the rest is built (for damaged-part tests).
  XlsxFixture& override_part(std::string name, std::string content) {
    // The name is the full part name, such as "xl/workbook.xml". One that matches no built part
    // has no effect, since overrides never add parts.
    overrides_.emplace_back(std::move(name), std::move(content));
    return *this;
  }

  // Collects all parts in a list before zipping, so that overrides can reach each of them. The
  // workbook XML and its relationships grow during the sheet loop and are therefore added after
  // it.
  void write(const std::filesystem::path& path) const {
    ZipFixture zip;
    std::vector<std::pair<std::string, std::string>> parts;
    parts.emplace_back("[Content_Types].xml",
                       content_types_xml({{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                                          {"xml", "application/xml"},
                                          {"png", "image/png"},
                                          {"jpeg", "image/jpeg"}},
                                         {}));
    parts.emplace_back("_rels/.rels", relationships_xml({{"rId1", "officeDocument", "xl/workbook.xml"}}));

    std::string workbook = std::string(kHead) + "<workbook " + kNamespaces + ">";
    workbook += date_1904_ ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>";
    workbook += "<sheets>";
    std::vector<RelationshipFixture> workbook_rels;
    // Counts across all sheets because they share the xl/media folder; a count per sheet would
    // give two pictures the same part name.
    std::size_t picture_number = 0;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
      const auto& sheet = sheets_[i];
      const std::string n = std::to_string(i + 1);
      const std::string id = "rId" + n;
      workbook += "<sheet name=\"" + sheet.name + "\" sheetId=\"" + n + "\" r:id=\"" + id + "\"/>";
      const std::string folder = sheet.chart_sheet ? "chartsheets" : "worksheets";
      // Targets are relative to xl/, where the workbook lies, while part names start at the
      // package root: "worksheets/sheet1.xml" here is the part "xl/worksheets/sheet1.xml".
      workbook_rels.push_back({id, sheet.chart_sheet ? "chartsheet" : "worksheet", folder + "/sheet" + n + ".xml"});
      std::string sheet_xml = std::string(kHead) + (sheet.chart_sheet ? "<chartsheet " : "<worksheet ") + kNamespaces +
                              ">";
      if (!sheet.chart_sheet) sheet_xml += "<sheetData>" + sheet.sheet_data + "</sheetData>";
      // A sheet with neither charts nor pictures gets no drawing and no relationships part.
      if (sheet.charts > 0 || !sheet.pictures.empty()) {
        sheet_xml += "<drawing r:id=\"rIdDrawing\"/>";
        // A part's relationships live in a _rels folder beside it, under its own name plus
        // ".rels". The target's "../" climbs from the sheet folder to xl/.
        parts.emplace_back("xl/" + folder + "/_rels/sheet" + n + ".xml.rels",
                           relationships_xml({{"rIdDrawing", "drawing", "../drawings/drawing" + n + ".xml"}}));
        std::string drawing = std::string(kHead) + "<xdr:wsDr " + kDrawingNamespaces + ">";
        std::vector<RelationshipFixture> drawing_rels;
        for (std::size_t c = 0; c < sheet.charts; ++c) {
          // These ids may restart for each sheet, since they need to be unique only within one
          // drawing's relationships.
          const std::string chart_id = "rIdChart" + std::to_string(c + 1);
          drawing += "<xdr:twoCellAnchor><xdr:graphicFrame><a:graphic><a:graphicData "
                     "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"" +
                     chart_id + "\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>";
          // Carries the sheet number as well, so the first chart of sheet 2 is chart2_1.xml and
          // cannot clash with chart1_1.xml.
          const std::string chart_part = "charts/chart" + n + "_" + std::to_string(c + 1) + ".xml";
          drawing_rels.push_back({chart_id, "chart", "../" + chart_part});
          // The chart has an empty root element: it can be found and counted but holds no data.
          parts.emplace_back("xl/" + chart_part, std::string(kHead) + "<c:chartSpace " + kDrawingNamespaces + "/>");
        }
        for (std::size_t p = 0; p < sheet.pictures.size(); ++p) {
          const auto& picture = sheet.pictures[p];
          const std::string picture_id = "rIdImage" + std::to_string(p + 1);
          drawing += "<xdr:oneCellAnchor><xdr:pic><xdr:blipFill><a:blip r:embed=\"" + picture_id +
                     "\"/></xdr:blipFill></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>";
          // The number advances for missing parts too, so leaving one out does not rename later
          // pictures.
          const std::string media = "media/image" + std::to_string(++picture_number) + "." + picture.extension;
          drawing_rels.push_back({picture_id, "image", "../" + media});
          // The relationship is already recorded above, so skipping the part leaves a link that
          // points at nothing.
          if (!picture.missing_part) parts.emplace_back("xl/" + media, picture.bytes);
        }
        drawing += "</xdr:wsDr>";
        parts.emplace_back("xl/drawings/drawing" + n + ".xml", drawing);
        parts.emplace_back("xl/drawings/_rels/drawing" + n + ".xml.rels", relationships_xml(drawing_rels));
      }
      sheet_xml += sheet.chart_sheet ? "</chartsheet>" : "</worksheet>";
      parts.emplace_back("xl/" + folder + "/sheet" + n + ".xml", sheet_xml);
    }
    workbook += "</sheets></workbook>";
    parts.emplace_back("xl/workbook.xml", workbook);

    // Named ids cannot collide with the numbered rId1, rId2 and so on of the sheets.
    workbook_rels.push_back({"rIdStyles", "styles", "styles.xml"});
    parts.emplace_back("xl/styles.xml", styles_xml());
    if (!strings_.empty()) {
      workbook_rels.push_back({"rIdStrings", "sharedStrings", "sharedStrings.xml"});
      std::string sst = std::string(kHead) + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
      // xml:space keeps blanks at the start and end of a text.
      for (const auto& text : strings_) sst += "<si><t xml:space=\"preserve\">" + text + "</t></si>";
      parts.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
    }
    parts.emplace_back("xl/_rels/workbook.xml.rels", relationships_xml(workbook_rels));

    for (auto& [name, content] : parts) {
      // Runs through all overrides without stopping, so the last one given for a part wins.
      for (const auto& [override_name, override_content] : overrides_) {
        if (override_name == name) content = override_content;
      }
      zip.add(name, content);
    }
    zip.write(path);
  }

 private:
  static constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  static constexpr const char* kNamespaces =
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  static constexpr const char* kDrawingNamespaces =
      "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

  // The order of the cellXfs entries must match FixtureStyle, because a cell's s attribute is an
  // index into it: kDuration is 4, the fifth entry, which uses format 165, "[h]:mm:ss". Counting
  // the cellStyleXfs entry too would shift this by one and turn plain cells into dates.
  static std::string styles_xml() {
    return std::string(kHead) +
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\\ hh:mm\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/></numFmts>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"  // must not count as a cell style
           "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
           "<xf numFmtId=\"21\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>";
  }

  // Filled by position in sheet() and chart_sheet(), so the field order matters. sheet_data is not
  // written for chart sheets.
  struct Sheet {
    std::string name;
    std::string sheet_data;
    bool chart_sheet;
    std::size_t charts;
    std::vector<Picture> pictures;
  };
  std::vector<Sheet> sheets_;
  std::vector<std::string> strings_;
  std::vector<std::pair<std::string, std::string>> overrides_;
  bool date_1904_ = false;
};

// Cell XML helpers for sheet_data.
inline std::string inline_cell(const std::string& ref, const std::string& text) {
  // The text sits in the cell itself, so no shared strings are needed. Without an s attribute the
  // cell has style 0.
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
// The value is taken as text, so a test controls its exact spelling: "45000.5" with kDateTime is
// written unchanged with s="2".
inline std::string number_cell(const std::string& ref, const std::string& value, int style = kPlain) {
  return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"><v>" + value + "</v></c>";
}
// Rows count from 1, and the number should agree with the cell references: row 2 holds A2, B2 and
// so on.
inline std::string row(int number, const std::string& cells) {
  return "<row r=\"" + std::to_string(number) + "\">" + cells + "</row>";
}

}  // namespace vellumor::testing
