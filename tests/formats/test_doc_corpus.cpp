#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>

#include "formats/doc_document.h"
#include "support/corpus_files.h"

namespace vellumor {
namespace {

using formats::DocDocument;
using formats::DocError;
using Words = std::map<std::string, std::size_t>;

// The code point at i (advancing i past it); -1 for a byte that starts no valid sequence.
UChar32 next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  const std::size_t length = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 4;
  if (length == 4 || i + length > text.size()) return lead < 0x80 ? lead : -1;
  UChar32 code_point = lead & (0x3F >> length);
  for (std::size_t k = 0; k < length; ++k) code_point = (code_point << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  return code_point;
}

// Runs of letters, digits and underscores, as most word counts take them.
void add_words(std::string_view text, Words& words) {
  std::string word;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const UChar32 code_point = next_code_point(text, i);
    if (code_point >= 0 && (u_isalnum(code_point) || code_point == '_')) {
      word.append(text.substr(start, i - start));
    } else if (!word.empty()) {
      ++words[word];
      word.clear();
    }
  }
  if (!word.empty()) ++words[word];
}

class WordCollector final : public formats::WordBodyHandler {
 public:
  void paragraph(std::string_view text, std::string_view) override { add_words(text, words); }
  void table(formats::WordTable table) override {
    for (const auto& row : table.rows) {
      for (const auto& cell : row) add_words(cell, words);
    }
  }
  Words words;
};

bool catdoc_installed() { return std::system("catdoc -V >/dev/null 2>&1") == 0; }

Words catdoc_words(const std::filesystem::path& file) {
  Words words;
  const std::string command = "catdoc -w -d utf-8 '" + file.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return words;
  std::string text;
  char buffer[65536];
  for (std::size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, read);
  pclose(pipe);
  add_words(text, words);
  return words;
}

std::vector<std::filesystem::path> doc_files() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(testing::corpus_dir() / "doc", error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// catdoc prints every story of the file (headers, footers, notes, comments, text boxes), the code
// of each field beside its result, the text of embedded documents, and for a fast-saved file the
// superseded text its stream still holds. The body of a .doc is the main text alone with field
// results only, as the body of a .docx is, so those words are never found: on this corpus they
// are 3% of catdoc's words, and every word missed is one of them. The bar is set just under what
// the body gives, so that text lost from the body shows.
constexpr double MIN_RECALL = 0.965;

TEST(DocCorpus, FindsTheWordsCatdocFinds) {
  const std::vector<std::filesystem::path> files = doc_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << testing::corpus_dir() / "doc";
  if (!catdoc_installed()) GTEST_SKIP() << "catdoc is not installed";
  std::size_t total = 0;
  std::size_t found = 0;
  for (const auto& file : files) {
    WordCollector ours;
    try {
      DocDocument(file).read_body(ours);
    } catch (const DocError& error) {
      ADD_FAILURE() << file.filename() << ": " << error.what();
      continue;
    }
    std::size_t file_total = 0;
    std::size_t file_found = 0;
    for (const auto& [word, count] : catdoc_words(file)) {
      file_total += count;
      const auto mine = ours.words.find(word);
      file_found += std::min(count, mine == ours.words.end() ? 0 : mine->second);
    }
    total += file_total;
    found += file_found;
    std::cout << "  " << std::left << std::setw(52) << file.filename().string() << std::right << std::setw(6)
              << file_found << " / " << std::setw(6) << file_total << "  "
              << (file_total == 0 ? 1.0 : static_cast<double>(file_found) / static_cast<double>(file_total)) << "\n";
  }
  const double recall = total == 0 ? 1.0 : static_cast<double>(found) / static_cast<double>(total);
  std::cout << "  word recall against catdoc: " << found << " / " << total << " = " << recall << "\n";
  EXPECT_GE(recall, MIN_RECALL);
}

TEST(DocCorpus, HostileFilesFailWithDocErrorOrReadSafely) {
  const std::vector<std::filesystem::path> files = testing::corpus_files("bad", ".doc");
  if (files.empty()) GTEST_SKIP() << "no corpus at " << testing::corpus_dir() / "bad";
  struct Ignore final : formats::WordBodyHandler {
    void paragraph(std::string_view, std::string_view) override {}
    void table(formats::WordTable) override {}
  };
  for (const auto& file : files) {
    try {
      const DocDocument doc(file);
      Ignore ignore;
      doc.read_body(ignore);
      doc.read_pictures([](formats::WordPicture) {});
      EXPECT_EQ(file.filename().string().find("password"), std::string::npos) << file.filename() << " was read";
    } catch (const DocError& error) {
      if (file.filename().string().find("password") != std::string::npos) {
        EXPECT_STREQ(error.what(), "file is password-protected");
      }
    }
  }
}

}  // namespace
}  // namespace vellumor
