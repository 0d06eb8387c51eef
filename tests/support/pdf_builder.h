#pragma once
// Small PDF files written byte by byte, for tests that need a document of an exact shape.

#include <filesystem>
#include <string>
#include <vector>

namespace vellumor::testing {

class PdfBuilder {
 public:
  PdfBuilder();

  // Adds an object whose text (dictionary, array, ...) goes between "N 0 obj" and "endobj".
  int add_object(const std::string& body);
  // Adds a stream object; dictionary holds the entries besides /Length.
  int add_stream(const std::string& dictionary, const std::string& data);
  // Reserves a number for an object whose body is given later (for references in cycles).
  int reserve_object();
  void set_object(int number, const std::string& body);

  // A page with the content stream and extra resource entries; /F1 is always Helvetica.
  int add_page(const std::string& content, const std::string& extra_resources = "", double width = 612,
               double height = 792);
  // A page showing text (one Tj per line, 14 points apart).
  int add_text_page(const std::vector<std::string>& lines);

  // An 8-bit image XObject of the given colour space (e.g. "/DeviceRGB") and raw samples.
  int add_raw_image(int width, int height, const std::string& colorspace, const std::string& samples,
                    const std::string& extra_entries = "");

  std::string build() const;
  std::filesystem::path write(const std::filesystem::path& file) const;

 private:
  std::vector<std::string> objects_;  // index = number - 1
  std::vector<int> pages_;
  int font_;
};

std::string reference(int number);

// A tiny valid baseline JPEG (8x8, gray).
std::string tiny_jpeg();

// Width and height of a PNG file's image.
std::pair<int, int> png_size(const std::string& png);

}  // namespace vellumor::testing
