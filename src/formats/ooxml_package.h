#pragma once
// An Office Open XML package (.docx, .xlsx, .pptx): the parts of a zip, their content types
// and the relationships between them. Shared by the Word, Excel and PowerPoint readers, and
// knowing nothing about any of them.
//
// Part names are given without a leading '/' ("word/document.xml") and matched ignoring ASCII
// case. A relationship's target is resolved against its source part's folder; a target that
// would climb above the package root is refused, never clamped, and nothing here ever names a
// file outside the package.
//
// Typical use:
//   OoxmlPackage package(path, ".xlsx");
//   std::string workbook = package.main_part_name();          // via _rels/.rels
//   for (const Relationship& r : package.relationships(workbook))
//     if (relationship_type_is(r, "worksheet")) {
//       auto stream = package.open_part_stream(package.resolve_target(r));
//       xml::parse_stream(*stream, handler);                   // see xml_stream_parser.h
//     }
//
// Every failure is a PackageError with a message fit for the user.

#include <pugixml.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ooxml_error.h"
#include "formats/zip_archive.h"

namespace vellumor::formats {

struct Relationship {
  std::string id;
  std::string type;         // the full type URI
  std::string target;       // the target reference as written
  bool external = false;    // TargetMode="External": a URL or file outside the package
  std::string source_part;  // the part whose relationships these are; "" for the package itself
};

// Whether the type URI ends in "/{name}": "officeDocument", "image", "worksheet", ... The
// transitional and the strict URIs share their last segment.
bool relationship_type_is(const Relationship& relationship, std::string_view name);

class OoxmlPackage {
 public:
  // format_label (".docx") names the expected kind in errors: a file that is no package at all
  // reports "not a valid .docx file ({why})"; a password-protected one "file is password-protected".
  OoxmlPackage(const std::filesystem::path& path, std::string format_label, ZipLimits limits = {});

  const std::string& format_label() const { return format_label_; }

  bool has_part(std::string_view part_name) const;
  // The whole part. Throws PackageError (missing_part, too_large, damaged, ...).
  std::string read_part(std::string_view part_name) const;
  // The part in chunks (ZipEntryStream::read), for parts too large to hold whole.
  std::unique_ptr<ZipEntryStream> open_part_stream(std::string_view part_name) const;
  // The part parsed as XML under the guards of xml_document.h.
  std::unique_ptr<pugi::xml_document> read_xml(std::string_view part_name) const;

  // The part's content type: its Override, else the Default of its extension, else "".
  std::string content_type(std::string_view part_name) const;

  // The relationships of a part ("" for the package's own, _rels/.rels) in the order listed;
  // empty when the part has no relationships part.
  std::vector<Relationship> relationships(std::string_view source_part) const;
  // The part a relationship points to. Throws PackageError(bad_target) for an external target
  // or one that leaves the package. The part itself may still be missing.
  std::string resolve_target(const Relationship& relationship) const;

  // The target of the package's officeDocument relationship (or, when the package has no
  // relationships part, the part whose content type ends in ".main+xml"). Throws
  // "not a valid {label} file (no main document part)" when there is none or it is missing.
  std::string main_part_name() const;

  // "word/document.xml" -> "word/_rels/document.xml.rels"; "" -> "_rels/.rels".
  static std::string relationships_part_name(std::string_view source_part);

 private:
  void load_content_types();

  ZipArchive archive_;
  std::string format_label_;
  std::map<std::string, std::string> default_types_;   // lower-case extension -> type
  std::map<std::string, std::string> override_types_;  // lower-case part name -> type
};

}  // namespace vellumor::formats
