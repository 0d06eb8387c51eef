#include "formats/doc_document.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

#include "formats/compound_file.h"
#include "formats/doc_body.h"
#include "formats/doc_content.h"
#include "formats/doc_notes.h"
#include "formats/doc_pictures.h"

namespace vellumor::formats {

struct DocDocument::Parts {
  std::string bytes;  // the file's bytes when read from memory; the container reads them
  std::uint64_t file_size = 0;
  std::unique_ptr<CompoundFile> container;
  doc::Content content;
};

namespace {

// Streams are read whole; none can be longer than the file that holds it.
std::vector<std::uint8_t> read_stream(ByteSource& stream, std::uint64_t file_size, std::string_view name) {
  if (stream.size() > file_size || stream.size() > 0x7FFFFFFF) {
    throw DocError("not a valid .doc file (its " + std::string(name) + " stream claims more bytes than the file has)");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.size()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t read = stream.read_at(done, std::span<std::uint8_t>(bytes).subspan(done));
    if (read == 0) throw DocError("not a valid .doc file (its " + std::string(name) + " stream is cut short)");
    done += read;
  }
  return bytes;
}

void refuse_early_versions(const std::uint8_t* bytes, std::size_t size) {
  const std::string version = doc::early_word_version(bytes, size);
  if (!version.empty()) throw DocError(version + " document not supported");
}

void read_content(DocDocument::Parts& parts) {
  doc::Content& content = parts.content;
  constexpr std::array<std::string_view, 1> WORD_DOCUMENT = {"WordDocument"};
  content.word_document = parts.container->open_stream(WORD_DOCUMENT);
  if (!content.word_document) throw DocError("not a valid .doc file (it holds no WordDocument stream)");
  ByteSource& main = *content.word_document;
  if (main.size() > parts.file_size) {
    throw DocError("not a valid .doc file (its WordDocument stream claims more bytes than the file has)");
  }
  // The block is a few hundred bytes; what it says lies past this is damage.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(main.size(), 64 * 1024)));
  if (main.read_at(0, block) != block.size()) throw DocError("not a valid .doc file (its WordDocument stream is cut short)");
  content.fib = doc::read_fib(doc::Bytes(block));
  if (content.fib.word97) {
    const std::array<std::string_view, 1> table_name = {content.fib.table_1 ? "1Table" : "0Table"};
    const std::unique_ptr<ByteSource> table = parts.container->open_stream(table_name);
    if (!table) throw DocError("not a valid .doc file (its " + std::string(table_name[0]) + " stream is missing)");
    content.table_bytes = read_stream(*table, parts.file_size, table_name[0]);
    content.eight_bit = doc::EightBitText(1252);
  } else {
    content.table_bytes = read_stream(main, parts.file_size, "WordDocument");
    content.eight_bit = doc::EightBitText(doc::code_page_of_language(content.fib.lid));
  }
  content.table_stream = doc::Bytes(content.table_bytes);
  content.pieces = doc::read_piece_table(content.fib, content.table_stream, main.size());
  content.styles = doc::StyleNames(content.fib, content.table_stream, content.eight_bit);
}

// The container's own errors become the reader's, with the message the user sees.
template <typename Action>
void as_doc_error(Action&& action) {
  try {
    action();
  } catch (const CompoundFileError& error) {
    throw DocError(std::string("not a valid .doc file (") + error.what() + ")");
  }
}

}  // namespace

DocDocument::DocDocument(const std::filesystem::path& path) : parts_(std::make_unique<Parts>()) {
  std::error_code error;
  parts_->file_size = std::filesystem::file_size(path, error);
  if (error) throw DocError("cannot open the file: " + error.message());
  std::array<char, 4> head{};
  std::ifstream(path, std::ios::binary).read(head.data(), head.size());
  refuse_early_versions(reinterpret_cast<const std::uint8_t*>(head.data()), parts_->file_size < 4 ? 0 : head.size());
  as_doc_error([&] {
    parts_->container = CompoundFile::open(path);
    read_content(*parts_);
  });
}

DocDocument::DocDocument(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
  refuse_early_versions(reinterpret_cast<const std::uint8_t*>(parts_->bytes.data()), parts_->bytes.size());
  parts_->file_size = parts_->bytes.size();
  as_doc_error([&] {
    parts_->container = CompoundFile::open_bytes(parts_->bytes);
    read_content(*parts_);
  });
}

std::unique_ptr<DocDocument> DocDocument::from_bytes(std::string bytes) {
  auto parts = std::make_unique<Parts>();
  parts->bytes = std::move(bytes);
  return std::unique_ptr<DocDocument>(new DocDocument(std::move(parts)));
}

DocDocument::~DocDocument() = default;

void DocDocument::read_body(WordBodyHandler& handler) const {
  as_doc_error([&] { doc::read_body(parts_->content, handler); });
}

WordAnnotations DocDocument::annotations() const {
  WordAnnotations annotations;
  as_doc_error([&] { annotations = doc::read_annotations(parts_->content); });
  return annotations;
}

void DocDocument::read_pictures(const std::function<void(WordPicture picture)>& receive) const {
  read_pictures_by_source([&](WordPicture picture, std::string_view) { receive(std::move(picture)); });
}

void DocDocument::read_pictures_by_source(
    const std::function<void(WordPicture picture, std::string_view source)>& receive) const {
  as_doc_error([&] {
    constexpr std::array<std::string_view, 1> DATA = {"Data"};
    const std::unique_ptr<ByteSource> data = parts_->container->open_stream(DATA);
    doc::read_pictures(parts_->content, data.get(), receive);
  });
}

}  // namespace vellumor::formats
