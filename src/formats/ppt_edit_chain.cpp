#include "formats/ppt_edit_chain.h"

#include <string>
#include <unordered_set>

#include "formats/ppt_document.h"

namespace vellumor::formats::ppt {

namespace {

constexpr std::uint32_t kPlainToken = 0xE391C05F;
constexpr std::uint32_t kEncryptedToken = 0xF3D1C4DF;
// The current-user record's own size field, and the version PowerPoint 97 and later write.
constexpr std::uint32_t kCurrentUserSize = 0x14;
constexpr std::uint16_t kFileVersion = 0x03F4;
constexpr std::uint8_t kMajorVersion = 3;
// An edit record without and with the encryption session's id.
constexpr std::uint32_t kEditLength = 0x1C;
constexpr std::uint32_t kEncryptedEditLength = 0x20;

[[noreturn]] void invalid(const std::string& reason) { throw PptError("not a valid .ppt file (" + reason + ")"); }

[[noreturn]] void too_old() { throw PptError("PowerPoint 95 presentation not supported"); }

}  // namespace

std::optional<std::uint32_t> EditChain::offset_of(std::uint32_t persist_id) const {
  const auto found = offsets.find(persist_id);
  if (found == offsets.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> newest_edit_from_current_user(Bytes current_user) {
  // header, size, token, offsetToCurrentEdit, lenUserName, docFileVersion, major, minor
  if (current_user.size() < kHeaderSize + 18) return std::nullopt;
  const RecordHeader header = header_of(current_user);
  if (header.type != record_type::kCurrentUserAtom) return std::nullopt;
  const Bytes body = current_user.subspan(kHeaderSize);
  const std::uint32_t token = u32_at(body, 4);
  if (token == kEncryptedToken) throw PptError("file is password-protected");
  if (token != kPlainToken) return std::nullopt;
  if (u32_at(body, 0) != kCurrentUserSize || u16_at(body, 14) < kFileVersion || body[16] < kMajorVersion) too_old();
  return u32_at(body, 8);
}

std::optional<std::uint64_t> newest_edit_by_scan(const DocumentStream& stream) {
  std::optional<std::uint64_t> newest;
  std::uint64_t offset = 0;
  // Each step moves past at least a header, so the walk ends within size / 8 steps.
  while (const auto header = stream.header_at(offset)) {
    if (header->type == record_type::kUserEditAtom && header->length >= kEditLength) newest = offset;
    offset += kHeaderSize + std::uint64_t{header->length};
  }
  return newest;
}

namespace {

// Adds the directory's entries for ids no newer edit has placed.
void add_directory(Bytes body, EditChain& chain) {
  std::size_t at = 0;
  while (body.size() - at >= 4) {
    const std::uint32_t entry = u32_at(body, at);
    const std::uint32_t first_id = entry & 0xFFFFF;
    const std::uint32_t count = entry >> 20;
    at += 4;
    if (count > (body.size() - at) / 4) invalid("a persist directory entry runs past its record");
    for (std::uint32_t i = 0; i < count; ++i, at += 4) chain.offsets.emplace(first_id + i, u32_at(body, at));
  }
}

}  // namespace

EditChain read_edit_chain(const DocumentStream& stream, std::uint64_t newest_edit) {
  EditChain chain;
  std::unordered_set<std::uint64_t> edits_seen;
  std::unordered_set<std::uint64_t> directories_seen;
  // Every directory is a record of its own in a well-formed stream, so together they cannot
  // hold more bytes than the stream does.
  std::uint64_t directory_bytes = 0;
  std::uint64_t offset = newest_edit;
  bool newest = true;
  while (true) {
    if (!edits_seen.insert(offset).second) invalid("the chain of user edits loops");
    const auto header = stream.header_at(offset);
    if (!header || header->type != record_type::kUserEditAtom || header->length < kEditLength) {
      invalid("a user edit record is missing");
    }
    const auto edit = stream.read(offset + kHeaderSize, std::min(header->length, kEncryptedEditLength));
    if (edit[7] < kMajorVersion) too_old();
    const std::uint32_t previous = u32_at(edit, 8);
    const std::uint32_t directory_offset = u32_at(edit, 12);
    if (newest) {
      chain.document_persist_id = u32_at(edit, 16);
      if (edit.size() >= kEncryptedEditLength) chain.encryption_persist_id = u32_at(edit, 28);
      newest = false;
    }
    if (!directories_seen.insert(directory_offset).second) invalid("two user edits share a persist directory");
    const auto directory = stream.header_at(directory_offset);
    if (!directory || directory->type != record_type::kPersistDirectoryAtom) invalid("a persist directory is missing");
    directory_bytes += kHeaderSize + std::uint64_t{directory->length};
    if (directory_bytes > stream.size()) invalid("the persist directories are larger than the document stream");
    add_directory(stream.read(directory_offset + kHeaderSize, directory->length), chain);
    ++chain.edit_count;
    if (previous == 0) break;
    offset = previous;
  }
  return chain;
}

}  // namespace vellumor::formats::ppt
