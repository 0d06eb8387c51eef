#include "extractors/word_markdown.h"

#include <algorithm>
#include <charconv>

namespace vellumor {

namespace {

using formats::WordNoteKind;
using formats::WordRun;

// A picture's place in the Markdown until the pictures are written and their names known. Text
// read from XML never holds this control character, and the rest of the Markdown is escaped.
constexpr char PICTURE_MARK = '\x1F';

// The number after a style name's stem ("List Bullet 2" -> 2), or 1 without one.
int trailing_number(std::string_view rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  int number = 1;
  if (rest.empty()) return number;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  // The whole rest must be a number: "Heading 1 Char" leaves "1 Char", parsing stops after the 1,
  // and the result is 0. Callers test for more than 0, which also turns away a negative number.
  return error == std::errc() && end == rest.data() + rest.size() ? number : 0;
}

// The level counts from 0, while style names count from 1: "List Number 3" gives an ordered list
// at level 2.
struct ListStyle {
  bool list = false;
  bool ordered = false;
  int level = 0;
};

// Word's built-in list styles: "List Bullet", "List Number", "List Paragraph" and their levels.
ListStyle list_style(std::string_view style_name) {
  for (const auto& [stem, ordered] : {std::pair<std::string_view, bool>{"List Bullet", false},
                                      {"List Number", true}, {"List Paragraph", false}}) {
    if (!style_name.starts_with(stem)) continue;
    const int number = trailing_number(style_name.substr(stem.size()));
    if (number > 0) return {true, ordered, number - 1};
  }
  return {};
}

// Plain text goes through Inline as text, not as markup, so its characters are not taken for
// Markdown syntax.
std::string inline_text(std::string_view text) {
  markdown::Inline line;
  line.text(text);
  return line.take();
}

bool blank(std::string_view markdown) { return markdown.find_first_not_of(" \t\n") == std::string_view::npos; }

std::string without_picture_marks(std::string_view text) {
  std::string kept(text);
  std::erase(kept, PICTURE_MARK);
  return kept;
}

// A note's text on one line, where a footnote definition can hold it.
std::string one_line(std::string_view text) {
  std::string line(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  // The length runs from the first to the last character kept: for "  ab " that is 3 + 1 - 2 = 2.
  return line.substr(start, line.find_last_not_of(" \t") + 1 - start);
}

// Returns a reference into the annotations, so it holds only as long as they do. A footnote leaves
// the switch for the last return, which gives the function a result on each path.
const std::vector<formats::WordNote>& notes_of(const formats::WordAnnotations& annotations, WordNoteKind kind) {
  switch (kind) {
    case WordNoteKind::endnote: return annotations.endnotes;
    case WordNoteKind::comment: return annotations.comments;
    case WordNoteKind::footnote: break;
  }
  return annotations.footnotes;
}

// Ids are looked up within one kind, so a footnote and a comment may share an id. The first match
// wins; null means the document holds no such note.
const formats::WordNote* find_note(const formats::WordAnnotations& annotations, WordNoteKind kind,
                                   std::string_view id) {
  for (const formats::WordNote& note : notes_of(annotations, kind)) {
    if (note.id == id) return &note;
  }
  return nullptr;
}

// What the numbering says goes before the style's name: an item of kind none becomes a plain
// paragraph even in the style "List Bullet". The name decides only when the kind is unknown.
void add_list_item(markdown::Blocks& blocks, const formats::WordListItem& item, std::string_view style_name,
                   std::string_view inline_markdown) {
  switch (item.kind) {
    case formats::WordListItem::Kind::bullet: blocks.list_item(item.level, false, inline_markdown); return;
    case formats::WordListItem::Kind::number: blocks.list_item(item.level, true, inline_markdown); return;
    case formats::WordListItem::Kind::none: blocks.paragraph(inline_markdown); return;
    case formats::WordListItem::Kind::unknown: break;
  }
  if (const ListStyle list = list_style(style_name); list.list) {
    blocks.list_item(list.level, list.ordered, inline_markdown);
  } else {
    blocks.paragraph(inline_markdown);
  }
}

}  // namespace

// The 7 skips the word "Heading". A bare "Heading" counts as level 1, "Heading 8" is capped at 6,
// and "Headings" gives 0 because its "s" is no number.
int heading_level(std::string_view style_name) {
  if (style_name == "Title") return 1;
  if (!style_name.starts_with("Heading")) return 0;
  const int number = trailing_number(style_name.substr(7));
  return number > 0 ? std::min(number, 6) : 0;
}

// With only text and a style name to go by, the heading test comes first, then the list styles.
// Blank paragraphs add no block.
void WordMarkdown::paragraph(std::string_view text, std::string_view style_name) {
  const std::string markdown = inline_text(text);
  if (blank(markdown)) return;
  if (const int level = heading_level(style_name); level > 0) {
    blocks_.heading(level, markdown);
  } else if (const ListStyle list = list_style(style_name); list.list) {
    blocks_.list_item(list.level, list.ordered, markdown);
  } else {
    blocks_.paragraph(markdown);
  }
}

void WordMarkdown::table(formats::WordTable table) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    auto& cells = rows.emplace_back();
    for (const auto& cell : row) cells.push_back(inline_text(cell));
  }
  blocks_.table(rows);
}

// The plain text goes unused here, since the runs carry the same paragraph with its emphasis,
// links, pictures and notes.
void WordMarkdown::paragraph_parts(std::string_view, const formats::WordParagraphParts& parts) {
  // The bold a heading style gives its text (a .doc's runs carry it) is no emphasis of the run.
  const int level = heading_level(parts.style_name);
  const std::string markdown = inline_markdown(parts.runs, level > 0 ? Weight::plain : Weight::as_runs);
  if (blank(markdown)) return;
  // Outline numbering of headings ("1.2 Scope") is no list: the heading style wins.
  if (level > 0) {
    blocks_.heading(level, markdown);
  } else {
    add_list_item(blocks_, parts.list, parts.style_name, markdown);
  }
}

// Works from the parts alone. Each cell becomes one string, its paragraphs parted by line breaks;
// list numbering is not consulted, so list items in a cell appear as plain lines.
void WordMarkdown::table_parts(formats::WordTable, formats::WordTableParts parts) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(parts.rows.size());
  for (const auto& row : parts.rows) {
    auto& cells = rows.emplace_back();
    for (const formats::WordCell& cell : row) {
      std::string text;
      // A cell holds no heading: a heading's text stands out in bold instead.
      for (const formats::WordParagraphParts& paragraph : cell.paragraphs) {
        const std::string markdown =
            inline_markdown(paragraph.runs, heading_level(paragraph.style_name) > 0 ? Weight::strong : Weight::as_runs);
        // Skipping blank paragraphs before the separator is added keeps empty lines out of the
        // cell. The cell itself is still pushed when empty, so later columns keep their places.
        if (blank(markdown)) continue;
        if (!text.empty()) text += '\n';
        text += markdown;
      }
      cells.push_back(std::move(text));
    }
  }
  blocks_.table(rows);
}

std::string WordMarkdown::inline_markdown(const std::vector<WordRun>& runs, Weight weight) {
  markdown::Inline line;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const WordRun& run = runs[i];
    switch (run.kind) {
      case WordRun::Kind::text:
        if (!run.link.empty()) {
          // A link's text may be split over runs of different emphasis: one link, plain text.
          std::string label = run.text;
          // Looks one run ahead and moves i along with each run it takes, so the outer loop
          // doesn't write them again. Runs "our " and "site" with the same target become one link
          // labelled "our site".
          while (i + 1 < runs.size() && runs[i + 1].kind == WordRun::Kind::text && runs[i + 1].link == run.link) {
            label += runs[++i].text;
          }
          line.link(without_picture_marks(label), run.link);
        } else {
          line.text(without_picture_marks(run.text),
                    {weight == Weight::strong || (weight == Weight::as_runs && run.bold), run.italic});
        }
        break;
      case WordRun::Kind::picture:
        line.markup(std::string(1, PICTURE_MARK) + std::to_string(placed_pictures_.size()) + PICTURE_MARK);
        placed_pictures_.push_back(run.text);
        break;
      case WordRun::Kind::note:
        line.markup(note_reference(run.note, run.text));
        break;
    }
  }
  return line.take();
}

// A note the document lacks gives an empty string, so no reference is left without a definition.
// Kind and id together form the key: footnote "2" seen first is [^1], comment "2" seen next is
// [^2], and a second mention of the footnote is [^1] again.
std::string WordMarkdown::note_reference(WordNoteKind kind, const std::string& id) {
  if (find_note(annotations_, kind, id) == nullptr) return {};
  const std::pair<WordNoteKind, std::string> key{kind, id};
  auto used = std::find(notes_used_.begin(), notes_used_.end(), key);
  if (used == notes_used_.end()) used = notes_used_.insert(notes_used_.end(), key);
  return "[^" + std::to_string(used - notes_used_.begin() + 1) + "]";
}

void WordMarkdown::picture(const std::string& link, std::string_view source) { pictures_.emplace_back(source, link); }

void WordMarkdown::add_note_definitions() {
  for (std::size_t i = 0; i < notes_used_.size(); ++i) {
    const auto& [kind, id] = notes_used_[i];
    // The pointer can be followed without a check because note_reference lists only notes it has
    // found. That holds as long as the annotations aren't replaced between the body and take().
    const formats::WordNote& note = *find_note(annotations_, kind, id);
    std::string text = one_line(note.text);
    if (kind == WordNoteKind::comment) {
      text = (note.author.empty() ? "Comment: " : "Comment by " + one_line(note.author) + ": ") + text;
    }
    // One line of text per definition, numbered i + 1 to match what note_reference handed out. The
    // author's name is escaped along with the note's text.
    blocks_.raw("[^" + std::to_string(i + 1) + "]: " + inline_text(text));
  }
}

void WordMarkdown::add_headers_and_footers() {
  std::vector<std::string> shown;
  for (const std::string& text : annotations_.headers_and_footers) {
    const std::string markdown = inline_text(text);
    // Sections often repeat the same header, so texts are compared as finished Markdown and a
    // repeat is dropped. The list of shown texts also tells whether the section's heading is still
    // to be written; with nothing to show, there is no heading.
    if (blank(markdown) || std::find(shown.begin(), shown.end(), markdown) != shown.end()) continue;
    if (shown.empty()) blocks_.heading(2, "Headers and footers");
    blocks_.paragraph(markdown);
    shown.push_back(markdown);
  }
}

// The order here sets the end of the document: pictures the body didn't place, then note
// definitions, then headers and footers. The lists may be cleared only after with_pictures has
// used them.
std::string WordMarkdown::take() {
  for (const auto& [source, link] : pictures_) {
    const bool placed = std::find(placed_pictures_.begin(), placed_pictures_.end(), source) != placed_pictures_.end();
    // A picture without a source id can't be matched to a place in the body, so it goes to the
    // end.
    if (source.empty() || !placed) blocks_.raw("![](" + markdown::destination(link) + ")");
  }
  add_note_definitions();
  add_headers_and_footers();
  std::string out = with_pictures(blocks_.take());
  annotations_ = {};
  notes_used_.clear();
  placed_pictures_.clear();
  pictures_.clear();
  return out;
}

std::string WordMarkdown::with_pictures(std::string markdown) const {
  if (placed_pictures_.empty()) return markdown;
  std::string out;
  out.reserve(markdown.size());
  std::size_t at = 0;
  for (std::size_t mark; (mark = markdown.find(PICTURE_MARK, at)) != std::string::npos;) {
    const std::size_t end = markdown.find(PICTURE_MARK, mark + 1);
    if (end == std::string::npos) break;
    out.append(markdown, at, mark - at);
    std::size_t index = 0;
    std::from_chars(markdown.data() + mark + 1, markdown.data() + end, index);
    // A picture the body shows but that could not be written leaves no link behind.
    if (index < placed_pictures_.size()) {
      for (const auto& [source, link] : pictures_) {
        if (source != placed_pictures_[index]) continue;
        out += "![](" + markdown::destination(link) + ")";
        break;
      }
    }
    at = end + 1;
  }
  out.append(markdown, at);
  return out;
}

}  // namespace vellumor
