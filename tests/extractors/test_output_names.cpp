#include "extractors/output_names.h"

#include <gtest/gtest.h>

#include "core/filename.h"

namespace vellumor {
namespace {

const std::vector<std::string> kDocument{".txt", "_images"};
const std::vector<std::string> kWorkbook{""};

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(OutputNames, NamesThatFitStayWhole) {
  OutputNames names;
  const std::string ascii(200, 'a');  // the longest a sanitized name gets, in code points
  EXPECT_EQ(names.claim("/out", ascii, kDocument), ascii);
  EXPECT_EQ(names.claim("/out", ascii, kDocument), ascii + "_1");
  const std::string chinese = repeated("\u6f22", 82);  // 246 bytes: with "_images", 253
  EXPECT_EQ(names.claim("/out", chinese, kDocument), chinese);
}

TEST(OutputNames, ANameIsCutBetweenCharactersSoThatItsLongestFileFits) {
  OutputNames names;
  // 83 characters of three bytes: "_images" would make 256.
  const std::string long_name = repeated("\u6f22", 83);
  const std::string first = names.claim("/out", long_name, kDocument);
  EXPECT_EQ(first, repeated("\u6f22", 82));
  // A name that differs only past the cut meets the first, and its number still fits.
  const std::string second = names.claim("/out", repeated("\u6f22", 82) + "\u5b57", kDocument);
  EXPECT_EQ(second, repeated("\u6f22", 82) + "_1");
  EXPECT_EQ((second + "_images").size(), kNameByteLimit);
  // A workbook makes only its folder, so it keeps more of the same name.
  EXPECT_EQ(names.claim("/out/sub", long_name, kWorkbook), long_name);
  // A name of four-byte characters is never cut inside one.
  const std::string wide = names.claim("/out", repeated("\U00020000", 70), kDocument);
  EXPECT_EQ(wide, repeated("\U00020000", 62));
}

TEST(OutputNames, ANameYieldsWhenAnyOfItsFilesMeetsAnotherClaimOrAReservedFolder) {
  OutputNames names;
  names.reserve_folder("/out", "r.txt");
  names.reserve_folder("/out", "q_images");
  names.reserve_folder("/out", "report");
  names.reserve_folder("/out", "budget");
  EXPECT_EQ(names.claim("/out", "r", kDocument), "r_1");  // r.txt is an input folder's
  EXPECT_EQ(names.claim("/out", "q", kDocument), "q_1");  // so is q_images
  EXPECT_EQ(names.claim("/out", "a", kDocument), "a");
  EXPECT_EQ(names.claim("/out", "a_images", kWorkbook), "a_images_1");  // a's images folder
  // A folder of a document's own name is no clash unless the document makes one of that name.
  EXPECT_EQ(names.claim("/out", "report", kDocument), "report");
  EXPECT_EQ(names.claim("/out", "budget", kWorkbook), "budget_1");  // the workbook's folder is budget/
  // Numbering stays as it was: a name taken is taken, whatever its files.
  EXPECT_EQ(names.claim("/out", "a", kWorkbook), "a_1");
}

TEST(OutputNames, OnAFileSystemThatIgnoresCaseNamesItTakesForOneAreOne) {
  struct Step {
    const char* folder;
    const char* name;
    const char* as_is;   // on a file system that tells case apart
    const char* folded;  // on one that does not
  };
  const Step steps[] = {
      {"/out/Sub", "a", "a", "a"},
      {"/out/sub", "a", "a", "a_1"},
      {"/out/\u00c4rzte", "b", "b", "b"},
      {"/out/\u00e4rzte", "b", "b", "b_1"},
      {"/out/STRASSE", "c", "c", "c"},
      {"/out/stra\u00dfe", "c", "c", "c_1"},  // full folding: ß is ss
      {"/out/caf\u00e9", "d", "d", "d"},
      {"/out/cafe\u0301", "d", "d", "d_1"},  // the same name decomposed
      {"/out", "r", "r", "r_1"},             // after the folder R.TXT below
  };
  for (const bool fold : {false, true}) {
    OutputNames names(fold);
    names.reserve_folder("/out", "R.TXT");
    for (const Step& step : steps) {
      EXPECT_EQ(names.claim(step.folder, step.name, kDocument), fold ? step.folded : step.as_is)
          << step.folder << " " << step.name << (fold ? " folded" : "");
    }
  }
}

}  // namespace
}  // namespace vellumor
