#include "formats/xml_stream_parser.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>

#include "formats/ooxml_error.h"
#include "formats/ooxml_package.h"
#include "formats/xml_fast_scanner.h"
#include "formats/zip_archive.h"
#include "formats/zip_read_ahead.h"

namespace vellumor::formats::xml {

namespace {

std::string_view strip_prefix(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_namespace_declaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

// Expat calls back through C frames, which an exception must not cross: the first failure is
// kept here, parsing is stopped, and the failure is rethrown once expat has returned.
class ExpatSession {
 public:
  ExpatSession(StreamHandler& handler, std::string part_name)
      : handler_(handler), part_name_(std::move(part_name)), parser_(XML_ParserCreate(nullptr)) {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &ExpatSession::on_start, &ExpatSession::on_end);
    XML_SetCharacterDataHandler(parser_.get(), &ExpatSession::on_text);
    XML_SetStartDoctypeDeclHandler(parser_.get(), &ExpatSession::on_doctype);
    XML_SetEntityDeclHandler(parser_.get(), &ExpatSession::on_entity);
  }

  void feed(const char* data, std::size_t size, bool last) {
    const auto status = XML_Parse(parser_.get(), data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
    if (failure_) std::rethrow_exception(failure_);
    if (status == XML_STATUS_ERROR) {
      throw PackageError(PackageError::Kind::malformed_xml,
                         "part '" + part_name_ + "' is not well-formed XML (" +
                             XML_ErrorString(XML_GetErrorCode(parser_.get())) + " at line " +
                             std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ")");
    }
  }

 private:
  struct Free {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
  };

  static ExpatSession& self(void* data) { return *static_cast<ExpatSession*>(data); }

  template <typename Action>
  void guarded(Action&& action) {
    if (failure_) return;
    try {
      action();
    } catch (...) {
      failure_ = std::current_exception();
      XML_StopParser(parser_.get(), XML_FALSE);
    }
  }

  void refuse() {
    guarded([this] {
      throw PackageError(PackageError::Kind::unsafe_xml,
                         "part '" + part_name_ + "' contains a DOCTYPE or entity declarations, which are refused");
    });
  }

  static void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& session = self(data);
    session.guarded([&] {
      session.attributes_.clear();
      for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
        if (is_namespace_declaration(pair[0])) continue;
        session.attributes_.emplace_back(strip_prefix(pair[0]), pair[1]);
      }
      session.handler_.start_element(strip_prefix(name), session.attributes_);
    });
  }
  static void on_end(void* data, const XML_Char* name) {
    auto& session = self(data);
    session.guarded([&] { session.handler_.end_element(strip_prefix(name)); });
  }
  static void on_text(void* data, const XML_Char* text, int length) {
    auto& session = self(data);
    session.guarded([&] { session.handler_.text(std::string_view(text, static_cast<std::size_t>(length))); });
  }
  static void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) { self(data).refuse(); }
  static void on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                        const XML_Char*, const XML_Char*) {
    self(data).refuse();
  }

  StreamHandler& handler_;
  std::string part_name_;
  std::unique_ptr<XML_ParserStruct, Free> parser_;
  Attributes attributes_;
  std::exception_ptr failure_;
};

// Hands expat's events on once it has passed those the quick reader already delivered; the quick
// reader delivers the text before an element event only with that event, so everything after the
// last of them is new.
class ResumingHandler final : public StreamHandler {
 public:
  ResumingHandler(StreamHandler& handler, std::uint64_t delivered) : handler_(handler), to_skip_(delivered) {}

  void start_element(std::string_view name, const Attributes& attributes) override {
    if (to_skip_ > 0) {
      --to_skip_;
    } else {
      handler_.start_element(name, attributes);
    }
  }
  void end_element(std::string_view name) override {
    if (to_skip_ > 0) {
      --to_skip_;
    } else {
      handler_.end_element(name);
    }
  }
  void text(std::string_view data) override {
    if (to_skip_ == 0) handler_.text(data);
  }

 private:
  StreamHandler& handler_;
  std::uint64_t to_skip_;
};

constexpr std::size_t kChunk = 256 * 1024;
// Parts from this size on (the worksheets that take time) are inflated on a thread of their own.
constexpr std::uint64_t kReadAheadSize = 1 << 20;

void expat_over_stream(ZipEntryStream& stream, StreamHandler& handler) {
  ExpatSession session(handler, stream.name());
  // Left uninitialised: zeroing a quarter megabyte for each small part that comes this way cost
  // more than parsing it.
  const auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
  while (const std::size_t got = stream.read(chunk.get(), kChunk)) {
    session.feed(chunk.get(), got, false);
  }
  session.feed(chunk.get(), 0, true);
}

}  // namespace

void parse_part(const OoxmlPackage& package, std::string_view part_name, StreamHandler& handler, Inflate inflate) {
  FastScanner scanner(handler);
  {
    auto stream = package.open_part_stream(part_name);
    if (inflate == Inflate::ahead_when_large && stream->declared_size() >= kReadAheadSize) {
      // Inflated on a second core while this one parses.
      ZipReadAhead reader(std::move(stream), kChunk);
      while (true) {
        const std::string_view got = reader.next();
        if (got.empty()) {
          if (scanner.finish()) return;
          break;
        }
        if (!scanner.feed(got.data(), got.size())) break;
      }
    } else {
      while (true) {
        const std::size_t got = stream->read(scanner.space(kChunk), kChunk);
        if (got == 0) {
          if (scanner.finish()) return;
          break;
        }
        if (!scanner.filled(got)) break;
      }
    }
  }
  ResumingHandler resuming(handler, scanner.element_events());
  const auto stream = package.open_part_stream(part_name);
  expat_over_stream(*stream, resuming);
}

void parse_stream(std::string_view bytes, const std::string& part_name, StreamHandler& handler, std::size_t piece) {
  FastScanner scanner(handler);
  bool going = true;
  for (std::size_t offset = 0; going && offset < bytes.size(); offset += piece) {
    going = scanner.feed(bytes.data() + offset, std::min(piece, bytes.size() - offset));
  }
  if (going && scanner.finish()) return;
  ResumingHandler resuming(handler, scanner.element_events());
  parse_with_expat(bytes, part_name, resuming);
}

void parse_with_expat(std::string_view bytes, const std::string& part_name, StreamHandler& handler) {
  ExpatSession session(handler, part_name);
  for (std::size_t offset = 0; offset < bytes.size(); offset += kChunk) {
    session.feed(bytes.data() + offset, std::min(kChunk, bytes.size() - offset), false);
  }
  session.feed(bytes.data(), 0, true);
}

}  // namespace vellumor::formats::xml
