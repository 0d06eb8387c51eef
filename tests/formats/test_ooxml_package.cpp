/*
 * Writes small zip packages into a temporary directory and opens them with OoxmlPackage to check
 * what it finds and what it refuses. Content type and relationship lookups share one sample
 * package; packages that cannot be used are built by their own tests. Refusals are compared by
 * exact text, because the message carries the extension passed to the constructor or the offending
 * part or target.
 */
#include <gtest/gtest.h>

#include "formats/ooxml_package.h"
#include "formats/zip_fixture.h"
#include "support/temp_dir.h"

namespace vellumor::formats {
namespace {

using testing::TempDir;
using testing::ZipFixture;

// The defaults spell png in upper case, one png part has an override, and the targets mix
// relative, dotted, escaped, absolute, external and out-of-package forms. Tests pick relationships
// by position, so their order counts: rId1 is index 0 and rId5 is index 4.
std::filesystem::path sample_package(const TempDir& dir) {
  const auto path = dir / "sample.docx";
  ZipFixture()
      .add("[Content_Types].xml",
           testing::content_types_xml({{"xml", "application/xml"}, {"PNG", "image/png"}, {"rels", "rels/type"}},
                                      {{"/word/document.xml", "main/type"}, {"/word/media/Special.png", "image/x-emf"}}))
      .add("_rels/.rels", testing::relationships_xml({{"rId1", "officeDocument", "/word/document.xml"}}))
      .add("word/document.xml", "<w:document xmlns:w=\"urn:w\"><w:body/></w:document>")
      .add("word/_rels/document.xml.rels",
           testing::relationships_xml({
               {"rId1", "image", "media/image1.png"},
               {"rId2", "image", "../word/./media/my%20pic.PNG"},
               {"rId3", "image", "http://example.com/pic.png", true},
               {"rId4", "styles", "../../../../etc/passwd"},
               {"rId5", "image", "/word/media/Special.png#frag"},
           }))
      .add("word/media/image1.png", "PNGBYTES")
      .add("word/media/my pic.PNG", "SPACED")
      .add("word/media/Special.png", "EMFBYTES")
      .write(path);
  return path;
}

TEST(OoxmlPackage, ContentTypesPreferOverrideThenDefaultByExtension) {
  TempDir dir;
  OoxmlPackage package(sample_package(dir), ".docx");
  EXPECT_EQ(package.content_type("word/document.xml"), "main/type");
  EXPECT_EQ(package.content_type("/WORD/Document.xml"), "main/type");
  EXPECT_EQ(package.content_type("word/media/image1.png"), "image/png");
  EXPECT_EQ(package.content_type("word/media/Special.png"), "image/x-emf");
  // The sample has no such part: the answer comes from the xml default alone, without a check that
  // the part exists.
  EXPECT_EQ(package.content_type("word/styles.xml"), "application/xml");
  EXPECT_EQ(package.content_type("word/media/picture.jpeg"), "");
  // The dot sits in the folder name, so the part has no extension and the png default must not
  // apply.
  EXPECT_EQ(package.content_type("folder.png/noextension"), "");
}

TEST(OoxmlPackage, RelationshipsResolveInsideThePackageOnly) {
  TempDir dir;
  OoxmlPackage package(sample_package(dir), ".docx");
  EXPECT_EQ(package.main_part_name(), "word/document.xml");

  const auto relationships = package.relationships("word/document.xml");
  ASSERT_EQ(relationships.size(), 5u);
  EXPECT_EQ(relationships[0].id, "rId1");
  EXPECT_TRUE(relationship_type_is(relationships[0], "image"));
  // A bare ends-with test on the type would accept this one; the match has to cover the whole last
  // name.
  EXPECT_FALSE(relationship_type_is(relationships[0], "mage"));
  EXPECT_EQ(package.resolve_target(relationships[0]), "word/media/image1.png");
  // From word/, the two dots step up to the root, the single dot drops out and %20 becomes a
  // space, giving word/media/my pic.PNG.
  EXPECT_EQ(package.read_part(package.resolve_target(relationships[1])), "SPACED");
  // A leading slash starts at the package root, and the fragment after # is dropped.
  EXPECT_EQ(package.resolve_target(relationships[4]), "word/media/Special.png");

  EXPECT_TRUE(relationships[2].external);
  EXPECT_EQ(relationships[2].target, "http://example.com/pic.png");
  try {
    package.resolve_target(relationships[2]);
    FAIL();
  } catch (const PackageError& error) {
    EXPECT_EQ(error.kind(), PackageError::Kind::bad_target);
  }
  // The source part is one folder deep and the target climbs four, so it is refused rather than
  // stopped at the root.
  try {
    package.resolve_target(relationships[3]);
    FAIL();
  } catch (const PackageError& error) {
    EXPECT_EQ(error.kind(), PackageError::Kind::bad_target);
    EXPECT_STREQ(error.what(), "relationship target '../../../../etc/passwd' points outside the package");
  }
  // A part without a .rels part gives an empty list, not an error.
  EXPECT_TRUE(package.relationships("word/media/image1.png").empty());
}

TEST(OoxmlPackage, RelationshipPartNames) {
  EXPECT_EQ(OoxmlPackage::relationships_part_name(""), "_rels/.rels");
  EXPECT_EQ(OoxmlPackage::relationships_part_name("/word/document.xml"), "word/_rels/document.xml.rels");
  EXPECT_EQ(OoxmlPackage::relationships_part_name("ppt/slides/slide1.xml"), "ppt/slides/_rels/slide1.xml.rels");
}

TEST(OoxmlPackage, NotAPackageNamesTheExpectedFormat) {
  TempDir dir;
  const auto plain = dir / "plain.pptx";
  ZipFixture().add("readme.txt", "hello").write(plain);
  const auto dangling = dir / "dangling.pptx";
  // The relationship names a part that was never added, which has to end like having no
  // relationship at all.
  ZipFixture()
      .add("_rels/.rels", testing::relationships_xml({{"rId1", "officeDocument", "ppt/presentation.xml"}}))
      .write(dangling);
  const auto random = dir.write("random.pptx", std::string(4096, '\x5a'));

  const std::pair<std::filesystem::path, const char*> cases[] = {
      {plain, "not a valid .pptx file (no main document part)"},
      {dangling, "not a valid .pptx file (no main document part)"},
      {random, "not a valid .pptx file (not a zip package)"},
  };
  for (const auto& [path, message] : cases) {
    try {
      OoxmlPackage package(path, ".pptx");
      package.main_part_name();
      ADD_FAILURE() << path;
    } catch (const PackageError& error) {
      EXPECT_STREQ(error.what(), message) << path;
    }
  }
}

TEST(OoxmlPackage, StreamsPartsAndRefusesDoctypeInItsOwnParts) {
  TempDir dir;
  const auto path = dir / "doctype.xlsx";
  ZipFixture()
      .add("[Content_Types].xml",
           "<?xml version=\"1.0\"?><!DOCTYPE Types [<!ENTITY a \"aaaa\">]><Types><Default Extension=\"xml\" "
           "ContentType=\"&a;\"/></Types>")
      .write(path);
  try {
    // Opening alone must throw: the content types are read in the constructor, before a part is
    // asked for.
    OoxmlPackage package(path, ".xlsx");
    FAIL();
  } catch (const PackageError& error) {
    EXPECT_EQ(error.kind(), PackageError::Kind::unsafe_xml);
    EXPECT_STREQ(error.what(), "part '[Content_Types].xml' contains a DOCTYPE or entity declarations, which are refused");
  }
}

}  // namespace
}  // namespace vellumor::formats
