#pragma once
// Small zip files and Office Open XML packages written by the tests themselves, so that every
// fixture has exactly the shape a test needs. Header-only: shared by several test files.

#include <zip.h>

#include <filesystem>
#include <list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vellumor::testing {

class ZipFixture {
 public:
  ZipFixture& add(std::string name, std::string content) {
    entries_.emplace_back(std::move(name), std::move(content));
    return *this;
  }

  void write(const std::filesystem::path& path) const {
    int code = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) throw std::runtime_error("cannot create zip fixture " + path.string());
    for (const auto& [name, content] : entries_) {
      // The buffers live in entries_ until zip_close has written them.
      zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
      if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        if (source) zip_source_free(source);
        zip_discard(archive);
        throw std::runtime_error("cannot add " + name + " to zip fixture");
      }
    }
    if (zip_close(archive) != 0) {
      zip_discard(archive);
      throw std::runtime_error("cannot write zip fixture " + path.string());
    }
  }

 private:
  std::list<std::pair<std::string, std::string>> entries_;
};

struct RelationshipFixture {
  std::string id;
  std::string type;  // last segment only: "officeDocument", "image", ...
  std::string target;
  bool external = false;
};

inline std::string relationships_xml(const std::vector<RelationshipFixture>& relationships) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : relationships) {
    xml += "<Relationship Id=\"" + r.id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
           r.type + "\" Target=\"" + r.target + "\"" + (r.external ? " TargetMode=\"External\"" : "") + "/>";
  }
  return xml + "</Relationships>";
}

// Defaults: pairs of extension and type; overrides: pairs of part name ("/word/document.xml") and type.
inline std::string content_types_xml(const std::vector<std::pair<std::string, std::string>>& defaults,
                                     const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  for (const auto& [extension, type] : defaults) {
    xml += "<Default Extension=\"" + extension + "\" ContentType=\"" + type + "\"/>";
  }
  for (const auto& [part, type] : overrides) {
    xml += "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
  }
  return xml + "</Types>";
}

}  // namespace vellumor::testing
