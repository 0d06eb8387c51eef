#include "formats/ppt_drawing.h"

#include <algorithm>

#include "formats/ppt_text.h"

namespace vellumor::formats::ppt {

namespace {

constexpr std::uint32_t kSlideAtomLength = 24;
constexpr std::size_t kNotesIdAt = 16;
constexpr std::uint32_t kGroupFlag = 0x0001;
constexpr std::uint32_t kPatriarchFlag = 0x0004;
constexpr std::uint32_t kDeletedFlag = 0x0008;
// Groups nest in PowerPoint's user interface only a few levels deep; this leaves room for any
// real drawing while keeping the recursion's stack small.
constexpr int kMaxGroupDepth = 32;

// Shape properties: a table of 6-byte entries (the record's instance counts them), then the
// data of the complex ones in the entries' order.
constexpr std::uint16_t kPropertyId = 0x3FFF;
constexpr std::uint16_t kComplexProperty = 0x8000;
// WordArt keeps its text in a property, not in a text box.
constexpr std::uint16_t kWordArtTextProperty = 0x00C0;
// A table is a group of cell shapes whose group shape carries the table's properties.
constexpr std::uint16_t kTableProperty = 0x03A0;

struct Property {
  std::uint16_t id = 0;
  Bytes complex_data;
};

// The properties up to the first whose data runs past the record.
std::vector<Property> properties_of(const Record& options) {
  std::vector<Property> properties;
  const Bytes body = options.body;
  const std::size_t count = options.header.instance;
  if (count > body.size() / 6) return properties;
  std::size_t data_at = count * 6;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t id = u16_at(body, i * 6);
    Property property{static_cast<std::uint16_t>(id & kPropertyId), {}};
    if (id & kComplexProperty) {
      const std::uint32_t length = u32_at(body, i * 6 + 2);
      if (length > body.size() - data_at) break;
      property.complex_data = body.subspan(data_at, length);
      data_at += length;
    }
    properties.push_back(property);
  }
  return properties;
}

// UTF-16 ended by a NUL or by the data's end.
std::string property_text(Bytes data) {
  for (std::size_t at = 0; at + 1 < data.size(); at += 2) {
    if (u16_at(data, at) == 0) return utf16_text(data.first(at));
  }
  return utf16_text(data);
}

struct ReadShape {
  bool is_group_shape = false;  // the group's own shape, or the drawing's
  bool is_table = false;
  bool deleted = false;
  std::int32_t top = 0;  // within the group, from its child anchor
  std::int32_t left = 0;
  DrawnShape shape;
};

void read_text_box(Bytes body, DrawnShape& shape) {
  shape.has_text_box = true;
  RecordCursor cursor(body);
  bool has_text = false;
  while (const auto part = cursor.next()) {
    const std::uint16_t type = part->header.type;
    if (type == record_type::kOutlineTextRefAtom && part->body.size() >= 4 && !shape.listed_index) {
      shape.listed_index = u32_at(part->body, 0);
    } else if (type == record_type::kTextHeaderAtom && part->body.size() >= 4 && !shape.text_type) {
      shape.text_type = u32_at(part->body, 0);
    } else if ((type == record_type::kTextCharsAtom || type == record_type::kTextBytesAtom) && !has_text) {
      shape.text = text_of(*part);
      has_text = true;
    }
  }
}

ReadShape read_shape(Bytes body) {
  ReadShape read;
  std::optional<std::string> word_art;
  RecordCursor cursor(body);
  while (const auto record = cursor.next()) {
    switch (record->header.type) {
      case record_type::kShapeAtom:
        if (record->body.size() >= 8) {
          const std::uint32_t flags = u32_at(record->body, 4);
          read.is_group_shape = (flags & (kGroupFlag | kPatriarchFlag)) != 0;
          read.deleted = (flags & kDeletedFlag) != 0;
        }
        break;
      case record_type::kShapeOptions:
      case record_type::kTertiaryShapeOptions:
        for (const Property& property : properties_of(*record)) {
          if (property.id == kTableProperty) read.is_table = true;
          if (property.id == kWordArtTextProperty && !word_art) word_art = property_text(property.complex_data);
        }
        break;
      case record_type::kChildAnchor:
        if (record->body.size() >= 16) {
          read.left = static_cast<std::int32_t>(u32_at(record->body, 0));
          read.top = static_cast<std::int32_t>(u32_at(record->body, 4));
        }
        break;
      case record_type::kClientData:
        if (const auto atom = first_child(record->body, record_type::kPlaceholderAtom);
            atom && atom->body.size() >= 5) {
          read.shape.placeholder = atom->body[4];
        }
        break;
      case record_type::kClientTextbox:
        read_text_box(record->body, read.shape);
        break;
      default:
        break;
    }
  }
  if (word_art && !read.shape.has_text_box) {
    read.shape.has_text_box = true;
    read.shape.text = std::move(*word_art);
  }
  return read;
}

// The members of a group in order, with nested groups' members in their place. Drawing order
// is the order shapes were put on the slide; a table's cells come in reading order instead,
// row by row, since PowerPoint writes them last cell first.
void read_group(Bytes body, int depth, std::vector<DrawnShape>& shapes) {
  if (depth > kMaxGroupDepth) return;
  std::vector<ReadShape> cells;
  bool is_table = false;
  bool has_groups = false;
  const std::size_t first = shapes.size();
  RecordCursor cursor(body);
  while (const auto record = cursor.next()) {
    if (record->header.type == record_type::kShapeContainer) {
      ReadShape read = read_shape(record->body);
      if (read.is_group_shape) {
        is_table = is_table || read.is_table;
      } else if (!read.deleted) {
        shapes.push_back(read.shape);
        cells.push_back(std::move(read));
      }
    } else if (record->header.type == record_type::kGroupContainer) {
      has_groups = true;
      if (depth == 0) {
        std::vector<DrawnShape> members;
        read_group(record->body, depth + 1, members);
        bool any_text = false;
        for (auto& member : members) {
          if (!member.has_text_box) continue;
          shapes.push_back(std::move(member));
          any_text = true;
        }
        if (!any_text) shapes.emplace_back();
      } else {
        read_group(record->body, depth + 1, shapes);
      }
    }
  }
  if (is_table && depth > 0 && !has_groups) {
    std::stable_sort(cells.begin(), cells.end(), [](const ReadShape& a, const ReadShape& b) {
      return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    for (std::size_t i = 0; i < cells.size(); ++i) shapes[first + i] = std::move(cells[i].shape);
  }
}

}  // namespace

DrawnSlide read_drawn_slide(Bytes body) {
  DrawnSlide slide;
  RecordCursor cursor(body);
  while (const auto record = cursor.next()) {
    if (record->header.type == record_type::kSlideAtom && record->body.size() >= kSlideAtomLength) {
      slide.notes_id = u32_at(record->body, kNotesIdAt);
    } else if (record->header.type == record_type::kDrawing && slide.shapes.empty()) {
      const auto drawing = first_child(record->body, record_type::kDrawingContainer);
      if (!drawing) continue;
      // The drawing's own shape group; the background shape beside it shows no text.
      if (const auto tree = first_child(drawing->body, record_type::kGroupContainer)) {
        read_group(tree->body, 0, slide.shapes);
      }
    }
  }
  return slide;
}

}  // namespace vellumor::formats::ppt
