/*
 * Presents a zip archive as named parts linked by relationships. The constructor opens the archive
 * and fills two content type maps, which later calls only read. A reader starts at main_part_name,
 * lists the relationships of that part and passes each to resolve_target, whose result can go back
 * into the part readers or into relationships. Resolving is string work that does not check
 * whether the part exists, so main_part_name makes that check itself.
 */
#include "formats/ooxml_package.h"

#include <algorithm>
#include <vector>

#include "core/percent_encoding.h"
#include "core/unicode_text.h"
#include "formats/xml_document.h"

namespace vellumor::formats {

namespace {

using Kind = PackageError::Kind;

std::string_view without_leading_slash(std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  return name;
}


ZipArchive open_archive(const std::filesystem::path& path, const std::string& label, ZipLimits limits) {
  try {
    return ZipArchive(path, limits);
  } catch (const PackageError& error) {
    if (error.kind() == Kind::not_a_package || error.kind() == Kind::damaged) {
      throw PackageError(error.kind(), "not a valid " + label + " file (" + error.what() + ")");
    }
    throw;
  }
}

}  // namespace

bool relationship_type_is(const Relationship& relationship, std::string_view name) {
  const std::string_view type = relationship.type;
  // The size test comes first because it guarantees a character in front of the name to compare
  // with '/'. For "image", a type ending in "/image" matches, while one ending in "/myimage" or a
  // bare "image" does not.
  return type.size() > name.size() && type.ends_with(name) && type[type.size() - name.size() - 1] == '/';
}

// archive_ is declared before format_label_, so open_archive reads the label before it is moved
// from. Swapping the two members would hand it a moved-from string.
OoxmlPackage::OoxmlPackage(const std::filesystem::path& path, std::string format_label, ZipLimits limits)
    : archive_(open_archive(path, format_label, limits)), format_label_(std::move(format_label)) {
  load_content_types();
}

void OoxmlPackage::load_content_types() {
  // Without [Content_Types].xml every part simply has no content type; the format readers
  // decide whether that matters.
  if (!archive_.contains("[Content_Types].xml")) return;
  const auto document = read_xml("[Content_Types].xml");
  for (const pugi::xml_node& entry : document->document_element().children()) {
    if (xml::is(entry, "Default")) {
      std::string extension = text::ascii_lower(xml::attribute(entry, "Extension"));
      // emplace keeps the first entry when an extension is listed twice; the overrides below
      // behave the same way.
      default_types_.emplace(std::move(extension), xml::attribute(entry, "ContentType"));
    } else if (xml::is(entry, "Override")) {
      // Keys take the form content_type looks up: "/word/Document.xml" is stored as
      // "word/document.xml".
      std::string part = text::ascii_lower(without_leading_slash(xml::attribute(entry, "PartName")));
      override_types_.emplace(std::move(part), xml::attribute(entry, "ContentType"));
    }
  }
}

bool OoxmlPackage::has_part(std::string_view part_name) const {
  return archive_.contains(without_leading_slash(part_name));
}

std::string OoxmlPackage::read_part(std::string_view part_name) const {
  return archive_.read(without_leading_slash(part_name));
}

std::unique_ptr<ZipEntryStream> OoxmlPackage::open_part_stream(std::string_view part_name) const {
  return archive_.open(without_leading_slash(part_name));
}

std::unique_ptr<pugi::xml_document> OoxmlPackage::read_xml(std::string_view part_name) const {
  const std::string name(without_leading_slash(part_name));
  return xml::parse(read_part(name), name);
}

std::string OoxmlPackage::content_type(std::string_view part_name) const {
  const std::string folded = text::ascii_lower(without_leading_slash(part_name));
  if (auto found = override_types_.find(folded); found != override_types_.end()) return found->second;
  const auto slash = folded.rfind('/');
  const auto dot = folded.rfind('.');
  // A dot before the last slash belongs to a folder, so "a.b/file" has no extension, while
  // "word/document.xml" gives "xml".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  if (auto found = default_types_.find(folded.substr(dot + 1)); found != default_types_.end()) return found->second;
  return {};
}

std::string OoxmlPackage::relationships_part_name(std::string_view source_part) {
  source_part = without_leading_slash(source_part);
  const auto slash = source_part.rfind('/');
  // The folder keeps its trailing slash, so a part at the root needs no special case: "a.xml"
  // gives "_rels/a.xml.rels".
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : source_part.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? source_part : source_part.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

std::vector<Relationship> OoxmlPackage::relationships(std::string_view source_part) const {
  const std::string rels_name = relationships_part_name(source_part);
  std::vector<Relationship> found;
  if (!archive_.contains(rels_name)) return found;
  const auto document = read_xml(rels_name);
  for (const pugi::xml_node& entry : document->document_element().children()) {
    if (!xml::is(entry, "Relationship")) continue;
    Relationship relationship;
    relationship.id = xml::attribute(entry, "Id");
    relationship.type = xml::attribute(entry, "Type");
    relationship.target = xml::attribute(entry, "Target");
    relationship.external = xml::attribute(entry, "TargetMode") == "External";
    // Kept with each relationship because resolve_target needs it to place a relative target.
    relationship.source_part = without_leading_slash(source_part);
    found.push_back(std::move(relationship));
  }
  return found;
}

std::string OoxmlPackage::resolve_target(const Relationship& relationship) const {
  if (relationship.external) {
    throw PackageError(Kind::bad_target, "relationship target '" + relationship.target +
                                             "' is outside the document (a linked file), not a part of it");
  }
  // Targets are URIs: "media/my%20picture.png" names the part "media/my picture.png".
  std::string target = percent_decode(relationship.target.substr(0, relationship.target.find('#')));
  // Done after decoding, so that an escaped backslash separates segments too and the ".." check
  // below sees it.
  std::replace(target.begin(), target.end(), '\\', '/');
  // A target that is only a fragment, such as "#top", also ends up empty here.
  if (target.empty()) {
    throw PackageError(Kind::bad_target, "relationship '" + relationship.id + "' has no target");
  }
  std::vector<std::string> segments;
  if (!target.starts_with('/')) {
    // Relative to the folder of the source part.
    std::string_view source = relationship.source_part;
    const auto slash = source.rfind('/');
    // A source at the root, or the package itself, leaves no folder, so the target then starts
    // from the root.
    source = slash == std::string_view::npos ? std::string_view() : source.substr(0, slash);
    std::size_t start = 0;
    while (start < source.size()) {
      const auto end = std::min(source.find('/', start), source.size());
      if (end > start) segments.emplace_back(source.substr(start, end - start));
      start = end + 1;
    }
  }
  std::size_t start = 0;
  // With source "xl/worksheets/sheet1.xml" and target "../media/a.png", the segments start as xl,
  // worksheets; ".." drops worksheets, and the result is "xl/media/a.png". A trailing slash yields
  // one last empty segment, which is skipped.
  while (start <= target.size()) {
    const auto end = std::min(target.find('/', start), target.size());
    const std::string_view segment(target.data() + start, end - start);
    if (segment == "..") {
      // Checked at every step, so a path that climbs out and comes back, such as
      // "../../word/a.xml" from "word/document.xml", is refused as well.
      if (segments.empty()) {
        throw PackageError(Kind::bad_target,
                           "relationship target '" + relationship.target + "' points outside the package");
      }
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.emplace_back(segment);
    }
    start = end + 1;
  }
  // Reached by "/" or by ".." from a part one folder deep.
  if (segments.empty()) {
    throw PackageError(Kind::bad_target, "relationship target '" + relationship.target + "' names no part");
  }
  std::string resolved;
  for (const auto& segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved += segment;
  }
  return resolved;
}

std::string OoxmlPackage::main_part_name() const {
  const std::string missing = "not a valid " + format_label_ + " file (no main document part)";
  for (const Relationship& relationship : relationships("")) {
    // External entries are skipped here because resolve_target would throw on them and end the
    // search.
    if (!relationship_type_is(relationship, "officeDocument") || relationship.external) continue;
    const std::string name = resolve_target(relationship);
    // The first internal match decides: if its part is absent the package is rejected, without
    // trying later entries or the content types.
    if (!has_part(name)) throw PackageError(Kind::not_a_package, missing);
    return name;
  }
  // Some writers leave out _rels/.rels; the content types still name the main part.
  for (const auto& [part, type] : override_types_) {
    // The map is sorted, so the first match by part name wins, not the first listed. Its keys are
    // lower-cased, so the archive is asked for its own name for the part before the key is used.
    if (type.ends_with(".main+xml") && has_part(part)) return std::string(archive_.find(part).value_or(part));
  }
  throw PackageError(Kind::not_a_package, missing);
}

}  // namespace vellumor::formats
