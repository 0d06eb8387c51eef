#pragma once
// A paragraph's runs as the body reader meets them. Its characters' own sprms are known as they
// are read, its style only at its mark: the runs keep their sprms until then, and get their
// emphasis, neighbours of one emphasis and link joined, when the paragraph is taken.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/doc_emphasis.h"
#include "formats/doc_style_properties.h"
#include "formats/word_body.h"

namespace vellumor::formats::doc {

class ParagraphRuns {
 public:
  void text(std::string_view text, const CharacterSprms& sprms, const std::string& link);
  void add(WordRun run);  // a picture or a note
  bool empty() const { return pending_.empty(); }

  // The runs, emphasised as styles say for a paragraph of that style; leaves none behind.
  std::vector<WordRun> take(const StyleProperties& styles, std::uint16_t paragraph_style);

 private:
  struct Pending {
    WordRun run;
    CharacterSprms sprms;
  };
  std::vector<Pending> pending_;
};

}  // namespace vellumor::formats::doc
