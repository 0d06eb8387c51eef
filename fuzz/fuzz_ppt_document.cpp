// The legacy .ppt reader on raw bytes: the compound file, the current-user record, the chain of
// user edits with their persist directories, the slide lists, and every slide's drawing, texts
// and notes page, and the stored pictures.

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ppt_document.h"

using vellumor::formats::PptDocument;
using vellumor::formats::PptError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto presentation = PptDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
    for (std::size_t index = 0; index < presentation->slide_count(); ++index) (void)presentation->slide(index);
    presentation->read_pictures([](vellumor::formats::SlidePicture) {});
  } catch (const PptError&) {
  }
  return 0;
}
