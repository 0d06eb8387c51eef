#include "formats/ppt_document.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "formats/byte_source.h"
#include "formats/compound_file.h"
#include "formats/doc_blips.h"
#include "formats/doc_bytes.h"
#include "formats/ppt_drawing.h"
#include "formats/ppt_edit_chain.h"
#include "formats/ppt_records.h"
#include "formats/ppt_slide_list.h"

namespace vellumor::formats {

struct PptDocument::Parts {
  std::string bytes;  // the whole file, for a presentation opened from memory
  std::unique_ptr<CompoundFile> container;
  std::unique_ptr<ByteSource> source;
  std::unique_ptr<ppt::DocumentStream> stream;
  ppt::EditChain chain;
  ppt::SlideLists lists;
  // Where the persist objects start, in order: no object's record reaches past the next one's
  // start, so no slide read costs more than its own share of the stream.
  std::vector<std::uint32_t> object_starts;
  std::unordered_map<std::uint32_t, std::size_t> notes_by_id;  // into lists.notes
};

namespace {

using namespace std::string_view_literals;

constexpr std::array kDocumentStream = {"PowerPoint Document"sv};
constexpr std::array kCurrentUserStream = {"Current User"sv};
constexpr std::array kPicturesStream = {"Pictures"sv};
// A stored picture larger than this is passed over rather than held in memory.
constexpr std::uint32_t kMostPictureBytes = 256u << 20;
constexpr std::array kEncryptedPackage = {"EncryptedPackage"sv};
constexpr std::array kPowerPoint4Stream = {"PP40"sv};
constexpr std::array kWordStream = {"WordDocument"sv};
constexpr std::array kWorkbookStreams = {"Workbook"sv, "Book"sv};
// The current-user record with the longest user names it can hold is well under this.
constexpr std::uint64_t kCurrentUserReadLimit = 1024;

[[noreturn]] void invalid(const std::string& reason) { throw PptError("not a valid .ppt file (" + reason + ")"); }

// What the first bytes say about a file that is no compound file at all.
std::string not_a_container_reason(std::string_view head) {
  if (head.empty()) return "the file is empty";
  if (head.starts_with("PK\x03\x04")) return "it is a zip package, perhaps a .pptx under a .ppt name";
  return "it is not a compound file";
}

std::string head_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PptError("cannot open the file " + path.filename().string());
  std::string head(8, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

constexpr std::string_view kCompoundSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::uint64_t newest_edit(const CompoundFile& container, const ppt::DocumentStream& stream) {
  if (const auto current_user = container.open_stream(kCurrentUserStream)) {
    const auto length = std::min(current_user->size(), kCurrentUserReadLimit);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    bytes.resize(current_user->read_at(0, bytes));
    if (const auto offset = ppt::newest_edit_from_current_user(bytes)) return *offset;
  }
  // The edits themselves are still in the document stream.
  if (const auto offset = ppt::newest_edit_by_scan(stream)) return *offset;
  invalid("no user edit record");
}

bool is_encrypted(const ppt::EditChain& chain, const ppt::DocumentStream& stream) {
  if (!chain.encryption_persist_id) return false;
  const auto offset = chain.offset_of(*chain.encryption_persist_id);
  if (!offset) return false;
  const auto header = stream.header_at(*offset);
  return header && header->type == ppt::record_type::kCryptSession;
}

// PowerPoint gives every slide an id and a record of its own. A list entry that repeats either
// (only a damaged or crafted file has one) would read the same records once more for each
// repetition; the first entry stands.
void drop_repeated_slides(PptDocument::Parts& parts) {
  std::unordered_set<std::uint32_t> ids;
  std::unordered_set<std::uint32_t> offsets;
  std::erase_if(parts.lists.slides, [&](const ppt::ListedSlide& entry) {
    const auto offset = parts.chain.offset_of(entry.persist_id);
    return !ids.insert(entry.slide_id).second || (offset && !offsets.insert(*offset).second);
  });
}

void read_directory(PptDocument::Parts& parts) {
  if (parts.container->open_stream(kEncryptedPackage)) throw PptError("file is password-protected");
  parts.source = parts.container->open_stream(kDocumentStream);
  if (!parts.source) {
    if (parts.container->open_stream(kPowerPoint4Stream)) throw PptError("PowerPoint 4.0 presentation not supported");
    if (parts.container->open_stream(kWordStream)) invalid("it holds a Word document, not a presentation");
    if (parts.container->open_stream(kWorkbookStreams)) invalid("it holds an Excel workbook, not a presentation");
    invalid("the compound file holds no PowerPoint document");
  }
  parts.stream = std::make_unique<ppt::DocumentStream>(*parts.source);
  parts.chain = ppt::read_edit_chain(*parts.stream, newest_edit(*parts.container, *parts.stream));
  if (is_encrypted(parts.chain, *parts.stream)) throw PptError("file is password-protected");
  const auto document = parts.chain.offset_of(parts.chain.document_persist_id);
  if (!document) invalid("the document record is not in the persist directory");
  parts.lists = ppt::read_slide_lists(*parts.stream, *document);
  for (const auto& [id, offset] : parts.chain.offsets) parts.object_starts.push_back(offset);
  std::sort(parts.object_starts.begin(), parts.object_starts.end());
  drop_repeated_slides(parts);
  for (std::size_t i = 0; i < parts.lists.notes.size(); ++i)
    parts.notes_by_id.emplace(parts.lists.notes[i].slide_id, i);
}

template <typename Open>
std::unique_ptr<PptDocument::Parts> open_parts(std::string bytes, std::string_view head, Open open) {
  auto parts = std::make_unique<PptDocument::Parts>();
  parts->bytes = std::move(bytes);
  if (!head.starts_with(kCompoundSignature)) invalid(not_a_container_reason(head));
  try {
    parts->container = open(parts->bytes);
    read_directory(*parts);
  } catch (const CompoundFileError& error) {
    invalid(error.what());
  }
  return parts;
}

struct PlacedRecord {
  std::uint32_t offset = 0;
  ppt::RecordHeader header;
};

// The record of a persist object, when the directory places one of the type there.
std::optional<PlacedRecord> object_record(const PptDocument::Parts& parts, std::uint32_t persist_id,
                                          std::uint16_t type) {
  const auto offset = parts.chain.offset_of(persist_id);
  if (!offset) return std::nullopt;
  const auto header = parts.stream->header_at(*offset);
  if (!header || header->type != type) return std::nullopt;
  return PlacedRecord{*offset, *header};
}

// The record's body, cut where the next object starts or the stream ends.
std::vector<std::uint8_t> body_of(const PptDocument::Parts& parts, const PlacedRecord& record) {
  const auto next = std::upper_bound(parts.object_starts.begin(), parts.object_starts.end(), record.offset);
  const std::uint64_t end = next == parts.object_starts.end() ? parts.stream->size() : *next;
  const std::uint64_t start = std::uint64_t{record.offset} + ppt::kHeaderSize;
  if (start >= end) return {};
  return parts.stream->read(start, std::min<std::uint64_t>(record.header.length, end - start));
}

std::vector<ppt::ListedText> texts_of(const PptDocument::Parts& parts, const ppt::ListedSlide& entry,
                                      const ppt::DrawnSlide& drawn) {
  const bool needed = std::any_of(drawn.shapes.begin(), drawn.shapes.end(),
                                  [](const ppt::DrawnShape& shape) { return shape.listed_index.has_value(); });
  if (!needed) return {};
  return ppt::listed_texts(parts.stream->read(entry.text_offset, entry.text_length));
}

std::string shape_text(const ppt::DrawnShape& shape, const std::vector<ppt::ListedText>& listed) {
  if (shape.listed_index) return *shape.listed_index < listed.size() ? listed[*shape.listed_index].text : std::string();
  return shape.text;
}

std::optional<std::string> notes_text(const PptDocument::Parts& parts, const ppt::ListedSlide& entry,
                                      const ppt::DrawnSlide& notes) {
  const auto listed = texts_of(parts, entry, notes);
  for (const auto& shape : notes.shapes) {
    if (shape.placeholder == ppt::placeholder::kNotesBody && shape.has_text_box) return shape_text(shape, listed);
  }
  // A notes page written without placeholders still marks its notes text as such.
  for (const auto& shape : notes.shapes) {
    if (!shape.has_text_box) continue;
    const std::optional<std::uint32_t> type = shape.listed_index && *shape.listed_index < listed.size()
                                                  ? listed[*shape.listed_index].text_type
                                                  : shape.text_type;
    if (type == ppt::text_type::kNotes) return shape_text(shape, listed);
  }
  return std::nullopt;
}

// Whether the notes page names this slide as its own, or names none: a page that belongs to
// another slide is that slide's to show (and read).
bool notes_belong_to(const PptDocument::Parts& parts, const PlacedRecord& notes, std::uint32_t slide_id) {
  const std::uint64_t atom = std::uint64_t{notes.offset} + ppt::kHeaderSize;
  const auto header = parts.stream->header_at(atom);
  if (!header || header->type != ppt::record_type::kNotesAtom || header->length < 4 ||
      notes.header.length < ppt::kHeaderSize + 4) {
    return true;
  }
  const auto named = parts.stream->read(atom + ppt::kHeaderSize, 4);
  return ppt::u32_at(named, 0) == slide_id;
}

void read_notes(const PptDocument::Parts& parts, std::uint32_t notes_id, std::uint32_t slide_id, SlideText& slide) {
  if (notes_id == 0) return;
  const auto found = parts.notes_by_id.find(notes_id);
  if (found == parts.notes_by_id.end()) return;
  const ppt::ListedSlide& entry = parts.lists.notes[found->second];
  const auto record = object_record(parts, entry.persist_id, ppt::record_type::kNotes);
  // A notes page that cannot be found leaves the slide's own text readable.
  if (!record || !notes_belong_to(parts, *record, slide_id)) return;
  const ppt::DrawnSlide notes = ppt::read_drawn_slide(body_of(parts, *record));
  slide.has_notes_page = true;
  slide.notes_text = notes_text(parts, entry, notes);
}

}  // namespace

PptDocument::PptDocument(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

PptDocument::PptDocument(const std::filesystem::path& path)
    : PptDocument(open_parts({}, head_of(path), [&](const std::string&) { return CompoundFile::open(path); })) {}

std::unique_ptr<PptDocument> PptDocument::from_bytes(std::string bytes) {
  const std::string head = bytes.substr(0, kCompoundSignature.size());
  return std::unique_ptr<PptDocument>(new PptDocument(
      open_parts(std::move(bytes), head, [](const std::string& kept) { return CompoundFile::open_bytes(kept); })));
}

PptDocument::~PptDocument() = default;

std::size_t PptDocument::slide_count() const { return parts_->lists.slides.size(); }

SlideText PptDocument::slide(std::size_t index) const {
  const ppt::ListedSlide& entry = parts_->lists.slides.at(index);
  const auto record = object_record(*parts_, entry.persist_id, ppt::record_type::kSlide);
  if (!record) invalid("slide " + std::to_string(index + 1) + " is missing");
  const ppt::DrawnSlide drawn = ppt::read_drawn_slide(body_of(*parts_, *record));
  const auto listed = texts_of(*parts_, entry, drawn);
  SlideText slide;
  for (const auto& shape : drawn.shapes) {
    SlideShape read;
    read.has_text_body = shape.has_text_box;
    if (shape.has_text_box) read.text = shape_text(shape, listed);
    slide.shapes.push_back(std::move(read));
  }
  read_notes(*parts_, drawn.notes_id, entry.slide_id, slide);
  return slide;
}

// The Pictures stream holds the pictures one drawing record after another, each a blip in the
// form the Word reader also meets.
void PptDocument::read_pictures(const std::function<void(SlidePicture picture)>& receive) const {
  try {
    const std::unique_ptr<ByteSource> pictures = parts_->container->open_stream(kPicturesStream);
    if (!pictures) return;
    const std::uint64_t size = pictures->size();
    std::uint64_t offset = 0;
    std::array<std::uint8_t, 8> header{};
    while (size - offset >= header.size() && pictures->read_at(offset, header) == header.size()) {
      const auto type = static_cast<std::uint16_t>(header[2] | header[3] << 8);
      const std::uint32_t length = static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
                                   static_cast<std::uint32_t>(header[6]) << 16 |
                                   static_cast<std::uint32_t>(header[7]) << 24;
      if (length > size - offset - header.size()) break;
      if (type >= 0xF018 && type <= 0xF117 && length <= kMostPictureBytes) {
        std::vector<std::uint8_t> record(header.size() + length);
        if (pictures->read_at(offset, record) != record.size()) break;
        if (auto picture = doc::blip_picture(doc::Bytes(record))) receive(SlidePicture{std::move(picture->bytes)});
      }
      offset += header.size() + length;
    }
  } catch (const CompoundFileError& error) {
    invalid(error.what());
  }
}

}  // namespace vellumor::formats
