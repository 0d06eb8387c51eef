/*
 * Collects a paragraph's runs and resolves bold and italic once the paragraph style is known. Text
 * is joined twice: text() joins neighbours with equal sprms and link, and take() joins those whose
 * emphasis turns out equal although their sprms differ.
 */
#include "formats/doc_runs.h"

#include <utility>

namespace vellumor::formats::doc {

void ParagraphRuns::text(std::string_view text, const CharacterSprms& sprms, const std::string& link) {
  if (text.empty()) return;
  if (!pending_.empty()) {
    Pending& last = pending_.back();
    if (last.run.kind == WordRun::Kind::text && last.sprms == sprms && last.run.link == link) {
      last.run.text.append(text);
      return;
    }
  }
  Pending& added = pending_.emplace_back();
  added.run.text = text;
  added.run.link = link;
  added.sprms = sprms;
}

// The empty sprms are not looked at for a picture or a note, which take() passes on unchanged.
void ParagraphRuns::add(WordRun run) { pending_.push_back(Pending{std::move(run), {}}); }

std::vector<WordRun> ParagraphRuns::take(const StyleProperties& styles, std::uint16_t paragraph_style) {
  std::vector<WordRun> runs;
  runs.reserve(pending_.size());
  const Emphasis of_paragraph = styles.paragraph_emphasis(paragraph_style);
  for (Pending& pending : pending_) {
    WordRun& run = pending.run;
    if (run.kind == WordRun::Kind::text) {
      // Emphasis builds up in layers: the paragraph style, then the character style if there is
      // one, then the run's own sprms.
      const Emphasis beneath =
          pending.sprms.style ? styles.character_emphasis(*pending.sprms.style, of_paragraph) : of_paragraph;
      const Emphasis emphasis = resolve(pending.sprms, beneath);
      run.bold = emphasis.bold;
      run.italic = emphasis.italic;
      if (!runs.empty()) {
        // Only the run just before is tried, so a picture or note keeps the text on its two sides
        // apart.
        WordRun& last = runs.back();
        if (last.kind == WordRun::Kind::text && last.bold == run.bold && last.italic == run.italic &&
            last.link == run.link) {
          last.text += run.text;
          continue;
        }
      }
    }
    runs.push_back(std::move(run));
  }
  pending_.clear();
  return runs;
}

}  // namespace vellumor::formats::doc
