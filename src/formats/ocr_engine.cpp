#include "formats/ocr_engine.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "formats/tesseract_library.h"

namespace vellumor::formats {
namespace {

constexpr std::size_t kMostLanguages = 16;
constexpr std::size_t kLongestLanguageName = 32;

// Tesseract takes a language name as part of a file path: only plain names are let through.
std::vector<std::string> language_names(const std::string& languages) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = languages.find('+', start);
    names.push_back(languages.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  const bool plain = std::all_of(names.begin(), names.end(), [](const std::string& name) {
    return !name.empty() && name.size() <= kLongestLanguageName &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
  });
  if (!plain || names.size() > kMostLanguages) {
    throw std::invalid_argument("\"" + languages + "\" is not a list of OCR languages (such as eng or eng+deu)");
  }
  return names;
}

// Debian names a language's package after it, with '-' for '_' ("chi_sim": tesseract-ocr-chi-sim).
std::string debian_package(std::string language) {
  std::replace(language.begin(), language.end(), '_', '-');
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return "tesseract-ocr-" + language;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

int counted_words(const std::string& text) {
  int words = 0;
  bool in_word = false;
  bool counted = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte)) {
      in_word = false;
      continue;
    }
    if (!in_word) counted = false;
    in_word = true;
    // Bytes above ASCII are letters of other scripts, as far as a count of words goes.
    if (!counted && (std::isalnum(byte) || byte >= 0x80)) {
      ++words;
      counted = true;
    }
  }
  return words;
}

// An engine's handle, deleted whatever happens during its set-up.
struct ApiHandle {
  const TesseractLibrary& library;
  TessBaseAPI* api;
  ~ApiHandle() {
    if (api) library.destroy(api);
  }
};

// Tesseract describes every oddity of its data and images on standard error; what matters to the
// user is in the errors returned.
void quiet(const TesseractLibrary& library, TessBaseAPI* api) { library.set_variable(api, "debug_file", "/dev/null"); }

// The requested languages whose data the engine's data folder lacks.
std::vector<std::string> missing_languages(const TesseractLibrary& library, TessBaseAPI* api,
                                           const std::vector<std::string>& names) {
  std::set<std::string> installed;
  if (char** available = library.available_languages(api)) {
    for (char** name = available; *name; ++name) installed.insert(*name);
    library.delete_text_array(available);
  }
  std::vector<std::string> missing;
  for (const auto& name : names) {
    if (!installed.contains(name)) missing.push_back(name);
  }
  return missing;
}

std::string missing_languages_message(const TesseractLibrary& library, TessBaseAPI* api,
                                      const std::vector<std::string>& missing) {
  std::vector<std::string> packages;
  for (const auto& name : missing) packages.push_back(debian_package(name));
  const char* data_path = library.data_path(api);
  return "OCR language data not installed: " + joined(missing) + " (looked in " +
         std::string(data_path ? data_path : "Tesseract's data folder") + "; install the Debian package" +
         (packages.size() > 1 ? "s " : " ") + joined(packages) + ")";
}

struct ReadState {
  const std::function<bool(int)>* keep_going;
  bool stopped = false;
};

// Called by Tesseract, whose C frames an exception must never cross.
bool cancel_read(void* state_pointer, int words) {
  auto* state = static_cast<ReadState*>(state_pointer);
  try {
    if (!(*state->keep_going)(words)) state->stopped = true;
  } catch (...) {
    state->stopped = true;
  }
  return state->stopped;
}

}  // namespace

OcrEngine::OcrEngine(const std::string& languages) : library_(tesseract_library()), api_(nullptr) {
  const auto names = language_names(languages);
  ApiHandle handle{library_, library_.create()};
  quiet(library_, handle.api);
  // Tesseract loads what it can of a list and reports success; a language missing from it would
  // only read worse.
  const int status = library_.init(handle.api, nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY);
  if (const auto missing = missing_languages(library_, handle.api, names); !missing.empty()) {
    throw std::runtime_error(missing_languages_message(library_, handle.api, missing));
  }
  if (status != 0) throw std::runtime_error("Tesseract could not load the OCR language data for " + languages);
  // The library's own default reads a page as one block of text, which runs the columns of a
  // table or a two-column page into each other; a page is laid out first, as the tesseract
  // command does.
  library_.set_page_segmentation(handle.api, tesseract::PSM_AUTO);
  api_ = handle.api;
  handle.api = nullptr;
}

OcrEngine::~OcrEngine() { library_.destroy(api_); }

OcrText OcrEngine::read(const GreyImage& image, const std::function<bool(int words)>& keep_going) {
  library_.set_image(api_, image.pixels, image.width, image.height, 1, image.stride);
  library_.set_source_resolution(api_, image.dpi);
  ReadState state{&keep_going};
  struct Monitor {
    const TesseractLibrary& library;
    ETEXT_DESC* monitor;
    ~Monitor() { library.monitor_delete(monitor); }
  } monitor{library_, library_.monitor_create()};
  library_.monitor_set_cancel(monitor.monitor, &cancel_read);
  library_.monitor_set_cancel_this(monitor.monitor, &state);
  // Whatever happens, the page's results are released before the next read.
  struct ClearOnExit {
    const TesseractLibrary& library;
    TessBaseAPI* api;
    ~ClearOnExit() { library.clear(api); }
  } clear_on_exit{library_, api_};

  const int status = library_.recognize(api_, monitor.monitor);
  if (state.stopped) throw OcrStopped();
  if (status != 0) throw std::runtime_error("Tesseract could not read the image");
  OcrText result;
  if (char* text = library_.utf8_text(api_)) {
    result.text = text;
    library_.delete_text(text);
  }
  result.words = counted_words(result.text);
  result.mean_confidence = result.words > 0 ? std::max(0, library_.mean_text_confidence(api_)) : 0;
  return result;
}

std::string ocr_language_problem(const std::string& languages) {
  std::vector<std::string> names;
  try {
    names = language_names(languages);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  const TesseractLibrary* library = nullptr;
  try {
    library = &tesseract_library();
  } catch (const std::exception& error) {
    return error.what();
  }
  ApiHandle handle{*library, library->create()};
  quiet(*library, handle.api);
  // The data folder is known only once an initialisation was tried; one for a language that
  // cannot exist costs a few milliseconds where a real one loads its model.
  library->init(handle.api, nullptr, "_", tesseract::OEM_LSTM_ONLY);
  const auto missing = missing_languages(*library, handle.api, names);
  return missing.empty() ? std::string() : missing_languages_message(*library, handle.api, missing);
}

OcrEngine& OcrEnginePool::engine(int index) {
  {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) throw std::runtime_error(failure_);
    if (const auto found = engines_.find(index); found != engines_.end()) return *found->second;
  }
  // Loaded outside the lock: another thread's engine need not wait for this one.
  std::unique_ptr<OcrEngine> made;
  try {
    made = std::make_unique<OcrEngine>(languages_);
  } catch (const std::exception& error) {
    std::lock_guard lock(mutex_);
    failure_ = error.what();
    throw;
  }
  std::lock_guard lock(mutex_);
  return *engines_.emplace(index, std::move(made)).first->second;
}

}  // namespace vellumor::formats
