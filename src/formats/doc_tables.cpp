#include "formats/doc_tables.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vellumor::formats::doc {

namespace {

// Rows whose cell edges all differ make a grid of many columns; past this many the table keeps
// its cells as stored rather than grow a row for every edge.
constexpr std::size_t MAX_GRID_COLUMNS = 256;
// Repeating a merged cell's text copies it; a table whose copies would pass this keeps its cells
// as stored.
constexpr std::size_t MAX_REPEATED_BYTES = 64u << 20;

bool usable(const RowLayout& layout, std::size_t cells) {
  if (layout.boundaries.size() != cells + 1 || layout.merges.size() != cells) return false;
  return std::adjacent_find(layout.boundaries.begin(), layout.boundaries.end(),
                            [](std::int16_t left, std::int16_t right) { return left >= right; }) == layout.boundaries.end();
}

// The edges of the grid of the rows with a usable layout; empty when there is no grid to lay
// the table out on.
template <typename Cell>
std::vector<std::int16_t> grid_of(const std::vector<std::vector<Cell>>& rows, const std::vector<RowLayout>& layouts) {
  std::vector<std::int16_t> grid;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (usable(layouts[r], rows[r].size())) {
      grid.insert(grid.end(), layouts[r].boundaries.begin(), layouts[r].boundaries.end());
    }
  }
  std::sort(grid.begin(), grid.end());
  grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
  if (grid.size() < 2 || grid.size() - 1 > MAX_GRID_COLUMNS) grid.clear();
  return grid;
}

std::size_t column_of(const std::vector<std::int16_t>& grid, std::int16_t edge) {
  return static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), edge) - grid.begin());
}

}  // namespace

std::vector<std::vector<std::string>> lay_out(std::vector<std::vector<std::string>> rows,
                                              const std::vector<RowLayout>& layouts) {
  const std::vector<std::int16_t> grid = grid_of(rows, layouts);
  if (grid.empty()) return rows;
  const std::size_t columns = grid.size() - 1;
  const auto column = [&grid](std::int16_t edge) { return column_of(grid, edge); };
  std::vector<std::vector<std::string>> out;
  out.reserve(rows.size());
  std::size_t repeated = 0;
  const std::vector<std::string> none;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string>& cells = rows[r];
    const RowLayout& layout = layouts[r];
    if (!usable(layout, cells.size())) {
      out.push_back(cells);
      continue;
    }
    const std::vector<std::string>& above = out.empty() ? none : out.back();
    std::vector<std::string> row(column(layout.boundaries.front()));
    row.reserve(columns);
    std::size_t merged_from = 0;  // the column where the cell that followers merge into begins
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::size_t first = row.size();
      const std::size_t span = column(layout.boundaries[c + 1]) - column(layout.boundaries[c]);
      const std::uint8_t merge = layout.merges[c];
      const std::string* text = &cells[c];
      if ((merge & cell_merge::FOLLOWS) != 0 && c > 0) {
        text = merged_from < row.size() ? &row[merged_from] : &cells[c];
      } else {
        merged_from = first;
        // A continuation with no cell above (damage) keeps its own text rather than lose it.
        if ((merge & cell_merge::CONTINUES) != 0 && (merge & cell_merge::RESTARTS) == 0 && first < above.size()) {
          text = &above[first];
        }
      }
      // text may point into row, which grows here: copy it out once first.
      const std::string copy = *text;
      repeated += copy.size() * span;
      if (repeated > MAX_REPEATED_BYTES) return rows;
      for (std::size_t k = 0; k < span; ++k) row.push_back(copy);
    }
    if (row.size() < columns) row.resize(columns);
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<std::vector<WordCell>> lay_out(std::vector<std::vector<WordCell>> rows,
                                           const std::vector<RowLayout>& layouts) {
  const std::vector<std::int16_t> grid = grid_of(rows, layouts);
  if (grid.empty()) return rows;
  const std::size_t columns = grid.size() - 1;
  std::vector<std::vector<WordCell>> out;
  out.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<WordCell>& cells = rows[r];
    const RowLayout& layout = layouts[r];
    if (!usable(layout, cells.size())) {
      out.push_back(std::move(cells));
      continue;
    }
    const std::size_t above = out.empty() ? 0 : out.back().size();
    std::vector<WordCell> row(column_of(grid, layout.boundaries.front()));
    row.reserve(columns);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::size_t first = row.size();
      const std::size_t span = column_of(grid, layout.boundaries[c + 1]) - column_of(grid, layout.boundaries[c]);
      const std::uint8_t merge = layout.merges[c];
      // As with the texts: a continuation with no cell above keeps its own content.
      const bool covered = ((merge & cell_merge::FOLLOWS) != 0 && c > 0) ||
                           ((merge & cell_merge::CONTINUES) != 0 && (merge & cell_merge::RESTARTS) == 0 && first < above);
      for (std::size_t k = 0; k < span; ++k) {
        WordCell& cell = row.emplace_back();
        cell.covered = covered || k > 0;
        if (!cell.covered) cell.paragraphs = std::move(cells[c].paragraphs);
      }
    }
    if (row.size() < columns) row.resize(columns);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace vellumor::formats::doc
