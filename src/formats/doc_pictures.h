#pragma once
// The pictures a .doc shows in its main text, in the order the text shows them: inline pictures
// (a picture character whose properties point into the Data stream) and floating ones (a drawn
// object anchored in the text, whose shape names a picture of the drawing group's store).

#include <functional>

#include "formats/byte_source.h"
#include "formats/doc_content.h"
#include "formats/word_body.h"

namespace vellumor::formats::doc {

// data is the Data stream, null when the file has none. A picture shown twice is given once.
void read_pictures(const Content& content, ByteSource* data, const std::function<void(WordPicture)>& receive);

}  // namespace vellumor::formats::doc
