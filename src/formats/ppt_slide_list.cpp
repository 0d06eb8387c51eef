#include "formats/ppt_slide_list.h"

#include <algorithm>

#include "formats/ppt_document.h"
#include "formats/ppt_text.h"

namespace vellumor::formats::ppt {

namespace {

constexpr std::uint16_t kSlidesInstance = 0;
constexpr std::uint16_t kNotesInstance = 2;
constexpr std::uint32_t kPersistAtomLength = 20;

std::vector<ListedSlide> list_entries(const DocumentStream& stream, std::uint64_t list_offset,
                                      const RecordHeader& list_header) {
  const std::vector<std::uint8_t> body = stream.body_at(list_offset, list_header);
  const std::uint64_t body_offset = list_offset + kHeaderSize;
  std::vector<ListedSlide> entries;
  RecordCursor cursor(body);
  auto close_last = [&](std::size_t end) {
    if (!entries.empty()) entries.back().text_length = body_offset + end - entries.back().text_offset;
  };
  while (const auto record = cursor.next()) {
    if (record->header.type != record_type::kSlidePersistAtom || record->body.size() < kPersistAtomLength) continue;
    close_last(record->offset);
    ListedSlide entry;
    entry.persist_id = u32_at(record->body, 0);
    entry.slide_id = u32_at(record->body, 12);
    entry.text_offset = body_offset + cursor.offset();
    entries.push_back(entry);
  }
  close_last(cursor.offset());
  return entries;
}

}  // namespace

SlideLists read_slide_lists(const DocumentStream& stream, std::uint64_t document_offset) {
  const auto document = stream.header_at(document_offset);
  if (!document || document->type != record_type::kDocument) {
    throw PptError("not a valid .ppt file (the document record is missing)");
  }
  SlideLists lists;
  bool have_slides = false;
  bool have_notes = false;
  const std::uint64_t end = std::min(stream.size(), document_offset + kHeaderSize + document->length);
  std::uint64_t offset = document_offset + kHeaderSize;
  // Only the headers of the document's children are read, and the bodies of the two lists; a
  // list cut short by the end of a truncated stream keeps the entries it still has.
  while (offset < end && end - offset >= kHeaderSize) {
    const auto child = stream.header_at(offset);
    if (!child) break;
    if (child->type == record_type::kSlideListWithText) {
      if (child->instance == kSlidesInstance && !have_slides) {
        lists.slides = list_entries(stream, offset, *child);
        have_slides = true;
      } else if (child->instance == kNotesInstance && !have_notes) {
        lists.notes = list_entries(stream, offset, *child);
        have_notes = true;
      }
    }
    offset += kHeaderSize + std::uint64_t{child->length};
  }
  return lists;
}

std::vector<ListedText> listed_texts(Bytes records) {
  std::vector<ListedText> texts;
  bool has_text = false;
  RecordCursor cursor(records);
  while (const auto record = cursor.next()) {
    const std::uint16_t type = record->header.type;
    if (type == record_type::kTextHeaderAtom) {
      texts.push_back({record->body.size() >= 4 ? u32_at(record->body, 0) : 0, {}});
      has_text = false;
    } else if ((type == record_type::kTextCharsAtom || type == record_type::kTextBytesAtom) && !texts.empty() &&
               !has_text) {
      texts.back().text = text_of(*record);
      has_text = true;
    }
  }
  return texts;
}

}  // namespace vellumor::formats::ppt
