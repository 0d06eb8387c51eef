#pragma once
// The pictures a .doc shows in its main text, in the order the text shows them: inline pictures
// (a picture character whose properties point into the Data stream) and floating ones (a drawn
// object anchored in the text, whose shape names a picture of the drawing group's store).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "formats/byte_source.h"
#include "formats/doc_content.h"
#include "formats/word_body.h"

namespace vellumor::formats::doc {

// data is the Data stream, null when the file has none. A picture shown twice is given once,
// with the source the body's picture runs name it by.
void read_pictures(const Content& content, ByteSource* data,
                   const std::function<void(WordPicture, std::string_view source)>& receive);

// The sources of an inline picture, by its offset in the Data stream, and of a floating one, by
// its entry in the drawing group's store.
std::string inline_picture_source(std::uint32_t location);
std::string floating_picture_source(std::uint32_t store_index);

}  // namespace vellumor::formats::doc
