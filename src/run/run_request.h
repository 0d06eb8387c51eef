#pragma once
// What a user asks of a run, whichever front end they ask through. A new choice for the run is a
// field here and a line in extractor_options; both front ends fill it from their own controls.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config.h"
#include "extractors/registry.h"
#include "run/shard.h"

namespace vellumor {

struct RunRequest {
  std::filesystem::path folder;
  // Empty: the folder's sibling "{folder}_extracted" (default_output_folder).
  std::filesystem::path output_folder;
  bool slide_images = false;
  // Also the formats read on request: Word and PowerPoint 97-2003 and the Open XML twins.
  config::FormatChoice formats = config::FormatChoice::standard;
  // Documents extracted at once, one worker process each; 0: one per core.
  int jobs = 0;
  // Pages that are only pictures of text are read by OCR, in these languages (Tesseract's form:
  // "eng+deu").
  bool ocr = false;
  std::string ocr_languages = "eng";
  // A Markdown file beside each text file (and one per workbook) that keeps the documents'
  // structure: headings, lists, tables, emphasis, links, pictures.
  bool markdown = false;
  // Only these documents of the folder are read (paths as the scan lists them); the others keep
  // the results the run is given (ExtractionRun::carry_results). Empty: every document.
  std::vector<std::filesystem::path> only_documents;
  // Documents an earlier run into the same output folder extracted, unchanged since and with the
  // same choices, are not read again (the output folder's .vellumor/manifest.json).
  bool incremental = false;
  // This run reads only its shard's share of the folder and writes a part of the report.
  std::optional<Shard> shard;

  ExtractorOptions extractor_options() const;
  // The choices that shape a document's outputs, as a re-run compares them.
  nlohmann::ordered_json output_choices() const;
};

// The absolute, normal form of a folder without a trailing separator, so that "docs/" and
// "./docs" both give "/home/me/docs".
std::filesystem::path normal_folder(const std::filesystem::path& folder);

// "{folder}_extracted", beside the folder.
std::filesystem::path default_output_folder(const std::filesystem::path& folder);

}  // namespace vellumor
