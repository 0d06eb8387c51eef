/*
 * Builds the bytes of a small Office package with libzip, and writes the two kinds of XML that tie
 * its parts together. A fuzz target makes the relationships and content types first, lists them
 * with its fuzzed parts as name and content pairs, and hands the list to package_bytes. The XML
 * builders paste their arguments in unescaped, so these must already be valid inside a quoted
 * attribute. A libzip failure aborts, since it means the harness broke and not the reader under
 * test.
 */
#pragma once
// A zip package assembled in memory around the fuzzed parts. Entries are stored, not deflated, so
// every mutated byte reaches the part's reader unchanged; the zip target covers the container.

#include <zip.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumor::fuzz {

using PackagePart = std::pair<std::string, std::string_view>;

// The contents are views that libzip reads only in zip_close, so they must stay alive until this
// returns; temporaries in the caller's own call expression do.
inline std::string package_bytes(const std::vector<PackagePart>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) std::abort();
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) std::abort();
  zip_source_keep(buffer);  // the bytes are read from it after zip_close
  for (const auto& [name, content] : parts) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (source == nullptr) std::abort();
    // On success the archive owns the source. ZIP_FL_OVERWRITE lets a repeated name replace the
    // earlier entry instead of failing.
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) std::abort();
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) std::abort();

  std::string bytes;
  if (zip_source_open(buffer) != 0) std::abort();
  char chunk[1 << 16];
  zip_int64_t count = 0;
  while ((count = zip_source_read(buffer, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(count));
  zip_source_close(buffer);
  // Drops the extra reference taken by zip_source_keep; zip_close released the other one.
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

inline constexpr std::string_view kRelationshipsType = "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr std::string_view kRelationshipBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A relationships part; each entry is (id, last segment of the type, target).
inline std::string relationships_xml(const std::vector<std::vector<std::string_view>>& relationships) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Each entry needs three fields, as they are indexed unchecked: {"rId2", "styles", "styles.xml"}
  // gets a Type ending in "/relationships/styles".
  for (const auto& r : relationships) {
    xml += "<Relationship Id=\"" + std::string(r[0]) + "\" Type=\"" + std::string(kRelationshipBase) +
           std::string(r[1]) + "\" Target=\"" + std::string(r[2]) + "\"/>";
  }
  // fuzz_docx_body.cpp searches for this closing tag to insert its external link, so the spelling
  // must match there.
  return xml + "</Relationships>";
}

// The part name is passed without its leading slash, which is added here: "xl/workbook.xml"
// becomes "/xl/workbook.xml".
inline std::string content_types_xml(std::string_view main_part, std::string_view main_type) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"" +
         std::string(kRelationshipsType) +
         "\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/" +
         std::string(main_part) + "\" ContentType=\"" + std::string(main_type) + "\"/></Types>";
}

}  // namespace vellumor::fuzz
