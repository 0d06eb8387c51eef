/*
 * Assembles a PDF in memory from a list of object bodies, then serialises them with a table of
 * byte offsets. An object's number is its place in that list plus one, so it can be referred to as
 * soon as it is added. The constructor claims the first three numbers for catalog, page tree and
 * font. Building works on a copy of the list, so objects can still be added and the document built
 * again. Separate helpers supply a JPEG and read a PNG's dimensions.
 */
#include "support/pdf_builder.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vellumor::testing {

std::string reference(int number) { return std::to_string(number) + " 0 R"; }

PdfBuilder::PdfBuilder() {
  // Order matters here: the trailer's /Root names object 1, and each page's /Parent names object
  // 2.
  add_object("<< /Type /Catalog /Pages 2 0 R >>");
  reserve_object();  // the page tree, written by build()
  font_ = add_object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

int PdfBuilder::add_object(const std::string& body) {
  objects_.push_back(body);
  return static_cast<int>(objects_.size());
}

int PdfBuilder::reserve_object() { return add_object("null"); }

// A number not handed out yet makes at() throw std::out_of_range; so does 0, which wraps to a huge
// index.
void PdfBuilder::set_object(int number, const std::string& body) { objects_.at(static_cast<std::size_t>(number - 1)) = body; }

int PdfBuilder::add_stream(const std::string& dictionary, const std::string& data) {
  // /Length counts the data alone, not the line feed before endstream: "abc" gives 3.
  return add_object("<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                    "\nendstream");
}

int PdfBuilder::add_page(const std::string& content, const std::string& extra_resources, double width, double height) {
  // Added first so that the page can name its number: on a new builder the first content stream is
  // object 4 and its page object 5.
  const int contents = add_stream("", content);
  std::ostringstream page;
  page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << width << " " << height << "] /Contents "
       << reference(contents) << " /Resources << /Font << /F1 " << reference(font_) << " >> " << extra_resources
       << " >> >>";
  const int number = add_object(page.str());
  pages_.push_back(number);
  return number;
}

int PdfBuilder::add_text_page(const std::vector<std::string>& lines) {
  // TL sets the step T* moves down, so the baselines are 720, 706, 692. Lines go in unescaped: the
  // caller escapes backslashes and unbalanced parentheses.
  std::string content = "BT /F1 12 Tf 14 TL 72 720 Td\n";
  for (const auto& line : lines) content += "(" + line + ") Tj T*\n";
  content += "ET";
  return add_page(content);
}

int PdfBuilder::add_raw_image(int width, int height, const std::string& colorspace, const std::string& samples,
                              const std::string& extra_entries) {
  return add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                        std::to_string(height) + " /ColorSpace " + colorspace + " /BitsPerComponent 8 " +
                        extra_entries,
                    samples);
}

std::string PdfBuilder::build() const {
  auto objects = objects_;
  std::string kids;
  for (int page : pages_) kids += reference(page) + " ";
  // Index 1 is object 2; this replaces whatever body it had, now that all page numbers are known.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>";

  std::string pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t index = 0; index < objects.size(); ++index) {
    // Taken before the object is appended, so it points at the first digit of "N 0 obj".
    offsets.push_back(pdf.size());
    pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  const std::size_t xref_offset = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes, space and line feed included, because
    // readers reach entry N by multiplication.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref_offset) + "\n%%EOF\n";
  return pdf;
}

std::filesystem::path PdfBuilder::write(const std::filesystem::path& file) const {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  const auto bytes = build();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string tiny_jpeg() {
  static const char bytes[] =
      "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43"
      "\x00\x10\x0b\x0c\x0e\x0c\x0a\x10\x0e\x0d\x0e\x12\x11\x10\x13\x18\x28\x1a\x18\x16\x16\x18\x31\x23"
      "\x25\x1d\x28\x3a\x33\x3d\x3c\x39\x33\x38\x37\x40\x48\x5c\x4e\x40\x44\x57\x45\x37\x38\x50\x6d\x51"
      "\x57\x5f\x62\x67\x68\x67\x3e\x4d\x71\x79\x70\x64\x78\x5c\x65\x67\x63\xff\xc0\x00\x0b\x08\x00\x08"
      "\x00\x08\x01\x01\x11\x00\xff\xc4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x04\xff\xc4\x00\x16\x10\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x06\x43\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x3a\x54\xcf\xff\xd9";
  // The explicit length keeps the embedded zero bytes; minus 1 drops the literal's terminator.
  return std::string(bytes, sizeof bytes - 1);
}

std::pair<int, int> png_size(const std::string& png) {
  // 24 bytes cover the signature (8), chunk length and type (8), width (4) and height (4).
  // Anything else yields -1 for both.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {-1, -1};
  auto number = [&](std::size_t at) {
    int value = 0;
    // Big-endian: 00 00 01 2C gives 300. Without the cast, a byte of 0x80 or more could
    // sign-extend and spoil the higher bits.
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {number(16), number(20)};
}

}  // namespace vellumor::testing
