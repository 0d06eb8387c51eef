// The package layer on its XML parts: the content types, the package's relationships and those of
// its main part, each taken from the input (separated by NUL bytes), in a package that holds a few
// fixed parts for the relationships to point at.

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ooxml_package.h"
#include "input_parts.h"
#include "memory_file.h"
#include "package_builder.h"

using vellumor::formats::OoxmlPackage;
using vellumor::formats::PackageError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = vellumor::fuzz::split_parts(data, size, 3);
  const std::string bytes = vellumor::fuzz::package_bytes({
      {"[Content_Types].xml", parts[0]},
      {"_rels/.rels", parts[1]},
      {"word/_rels/document.xml.rels", parts[2]},
      {"word/document.xml", "<w:document/>"},
      {"word/styles.xml", "<w:styles/>"},
      {"word/media/image1.png", "png"},
      {"docProps/core.xml", "<cp:coreProperties/>"},
  });
  try {
    const OoxmlPackage package(vellumor::fuzz::as_file(bytes), ".docx");
    for (const std::string part : {"", "word/document.xml", "word/media/image1.png", "docProps/core.xml"}) {
      (void)package.content_type(part);
      for (const auto& relationship : package.relationships(part)) {
        (void)vellumor::formats::relationship_type_is(relationship, "officeDocument");
        try {
          const std::string target = package.resolve_target(relationship);
          if (package.has_part(target)) (void)package.read_part(target);
        } catch (const PackageError&) {
        }
      }
    }
    (void)package.main_part_name();
  } catch (const PackageError&) {
  }
  return 0;
}
