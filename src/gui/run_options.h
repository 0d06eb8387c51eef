#pragma once
// The page's run choices: the options record that start_extraction and the folder calls take,
// {"all_formats": true, "ocr": false, "markdown": true, "incremental": true}. Each choice is read
// into its RunRequest field here and nowhere else.

#include <nlohmann/json.hpp>

#include "run/run_request.h"

namespace vellumor::gui {

// Sets the request's fields that the record names. Keys the back end does not know are passed
// over, so a page newer than the back end still starts its runs; a value of the wrong kind is
// passed over with a warning.
void take_run_options(const nlohmann::ordered_json& options, RunRequest& request);

}  // namespace vellumor::gui
