#pragma once
// Event-driven XML parsing for parts too large to hold as a tree, such as big worksheets: the
// part is read chunk by chunk and never held whole. A quick reader of its own takes the plain XML
// Office writes; whatever it leaves (see xml_fast_scanner.h) goes to expat, which has the last
// word on every document the quick reader does not finish. The same guards as the tree parser:
// a DOCTYPE (and with it any entity declaration) is refused. Element and attribute names reach
// the handler without their namespace prefix.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumor::formats {
class OoxmlPackage;
}

namespace vellumor::formats::xml {

// Attribute local names and values; valid only during the call that receives them.
using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  virtual void start_element(std::string_view local_name, const Attributes& attributes) = 0;
  virtual void end_element(std::string_view local_name) = 0;
  // Character data, possibly split over several calls.
  virtual void text(std::string_view data) = 0;
};

// How a large part is inflated: on a thread of its own while it is parsed, which pays where the
// handler's work is heavy (worksheets), or in turn with the parse, which costs less where it is
// light (a Word body: the thread and its buffers cost more than they save).
enum class Inflate { ahead_when_large, in_turn };

// Feeds the whole part to handler. Throws PackageError (unsafe_xml, malformed_xml, and the
// package's own errors); an exception thrown by the handler stops parsing and passes through.
// A part the quick reader gives up on is inflated a second time for expat.
void parse_part(const OoxmlPackage& package, std::string_view part_name, StreamHandler& handler,
                Inflate inflate = Inflate::ahead_when_large);

// The same over bytes already in memory (mainly for tests), handed over `piece` bytes at a time.
void parse_stream(std::string_view bytes, const std::string& part_name, StreamHandler& handler,
                  std::size_t piece = 256 * 1024);

// Expat alone: the reference the quick reader is held to.
void parse_with_expat(std::string_view bytes, const std::string& part_name, StreamHandler& handler);

}  // namespace vellumor::formats::xml
