/*
 * Copies the page's options into a run request. A field is written only when flag finds a true or
 * false for it, so an absent, null or wrongly typed option leaves the request as it was.
 */
#include "gui/run_options.h"

#include "core/log.h"

namespace vellumor::gui {
namespace {

// The record's value for key when it is a boolean.
std::optional<bool> flag(const nlohmann::ordered_json& options, const char* key) {
  const auto found = options.find(key);
  // Null counts as not given, without a warning.
  if (found == options.end() || found->is_null()) return std::nullopt;
  if (found->is_boolean()) return found->get<bool>();
  log::get("gui.vellumor_api")->warn(std::string("Run option '") + key + "' is not true or false - ignored");
  return std::nullopt;
}

}  // namespace

void take_run_options(const nlohmann::ordered_json& options, RunRequest& request) {
  if (!options.is_object()) return;
  if (const auto all_formats = flag(options, "all_formats")) {
    // An explicit false is a choice too: it sets the format back to standard.
    request.formats = *all_formats ? config::FormatChoice::all : config::FormatChoice::standard;
  }
  if (const auto ocr = flag(options, "ocr")) request.ocr = *ocr;
  if (const auto markdown = flag(options, "markdown")) request.markdown = *markdown;
  if (const auto incremental = flag(options, "incremental")) request.incremental = *incremental;
}

}  // namespace vellumor::gui
