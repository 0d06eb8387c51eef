#pragma once
// A quick reader for the plain XML that Office writes, several times faster than expat on large
// worksheets. It takes only what it can read with certainty (UTF-8; elements, attributes, text,
// the predefined entities and character references, comments, an XML declaration) and gives up
// on anything else: a DOCTYPE, a processing instruction, a CDATA section, another encoding, or
// any fault of well-formedness. Up to the point where it gives up, the handler has seen exactly
// the events expat would have given, in the same order (text maybe in other pieces), and nothing
// more; expat then reads the part from the start, passing over the element events already given
// (see parse_part).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/xml_stream_parser.h"

namespace vellumor::formats::xml {

class FastScanner {
 public:
  explicit FastScanner(StreamHandler& handler) : handler_(handler) {}

  // The next piece of the part. False when the scanner has given up. An exception from the handler
  // passes through.
  bool feed(const char* data, std::size_t size);
  // The same without a copy: room for up to size bytes to be written, then how many were.
  char* space(std::size_t size);
  bool filled(std::size_t count);
  // After the last piece: false when the part did not end as a complete document.
  bool finish();

  // Start and end events given so far (an empty-element tag counts twice).
  std::uint64_t element_events() const { return element_events_; }

 private:
  enum class Step { done, more, give_up };
  enum class Stage { start, prolog, content, epilog };

  bool scan(bool last);
  Step xml_declaration(std::size_t& at, bool last);
  Step tag(std::size_t& at, bool last);
  Step end_tag(std::size_t& at, bool last);
  Step comment(std::size_t& at);
  // Checks and decodes text (or an attribute value) into out; false when it holds anything left
  // to expat.
  bool decode(std::string_view raw, bool attribute, std::string& out) const;
  void deliver_text();

  std::string_view buffer() const { return {buffer_.get(), size_}; }
  void keep_pending_text();

  StreamHandler& handler_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t position_ = 0;   // first byte not yet consumed
  std::size_t searched_ = 0;   // where the search for the next '<' goes on
  Stage stage_ = Stage::start;
  bool gave_up_ = false;
  std::uint64_t element_events_ = 0;

  std::vector<std::string> open_elements_;
  // Text read before a tag, given to the handler only once that tag proved sound, so that giving
  // up never leaves a piece of text delivered that expat would deliver again. Plain text stays a
  // view into the buffer until the buffer changes.
  std::string_view pending_view_;
  std::string pending_text_;
  std::string comment_text_;
  struct RawAttribute {
    std::string_view name;
    std::string_view value;
    bool plain;
  };
  std::vector<RawAttribute> raw_attributes_;
  std::vector<std::string> decoded_values_;
  Attributes attributes_;
};

}  // namespace vellumor::formats::xml
