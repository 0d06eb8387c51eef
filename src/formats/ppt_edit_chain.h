#pragma once
// Where the objects of a presentation are: the Current User stream names the newest user edit;
// each edit names the one before it and its persist directory (object id to stream offset).
// PowerPoint saves by appending an edit whose directory lists only what changed, so the newest
// edit that lists an id decides where that object is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "formats/ppt_records.h"

namespace vellumor::formats::ppt {

struct EditChain {
  std::unordered_map<std::uint32_t, std::uint32_t> offsets;  // persist id to stream offset
  std::uint32_t document_persist_id = 0;
  std::optional<std::uint32_t> encryption_persist_id;  // the newest edit's, when it has one
  std::size_t edit_count = 0;                          // saves of the file: 1 for a full save
  std::optional<std::uint32_t> offset_of(std::uint32_t persist_id) const;
};

// The offset of the newest edit as the Current User stream's first bytes give it; nothing when
// that record is damaged. Throws PptError for an encrypted or a PowerPoint 95 file.
std::optional<std::uint32_t> newest_edit_from_current_user(Bytes current_user);

// The offset of the last UserEditAtom among the stream's top-level records, for a file whose
// Current User stream is gone or damaged; nothing when there is none.
std::optional<std::uint64_t> newest_edit_by_scan(const DocumentStream& stream);

// Follows the chain from the newest edit. Throws PptError for a chain that loops, leaves the
// stream, or whose directories hold more bytes than the stream.
EditChain read_edit_chain(const DocumentStream& stream, std::uint64_t newest_edit);

}  // namespace vellumor::formats::ppt
