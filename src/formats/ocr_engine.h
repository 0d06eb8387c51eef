#pragma once
// Text read out of a picture by Tesseract. An engine holds a loaded language model: loading one
// takes about a tenth of a second and tens of megabytes, so a thread makes its engine once and
// reuses it for every picture it reads.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace vellumor::formats {

struct TesseractLibrary;

// 8 bits a pixel, 0 black; pixels stay the caller's.
struct GreyImage {
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
  int dpi = 300;
};

struct OcrText {
  std::string text;          // lines end with '\n', paragraphs with one more
  int mean_confidence = 0;   // 0 to 100, over the words found
  int words = 0;             // words with a letter or a digit
};

// The read was stopped by the caller.
class OcrStopped : public std::runtime_error {
 public:
  OcrStopped() : std::runtime_error("OCR stopped") {}
};

class OcrEngine {
 public:
  // languages in Tesseract's form ("eng+deu"). Throws std::runtime_error when Tesseract or a
  // language's data cannot be loaded.
  explicit OcrEngine(const std::string& languages);
  ~OcrEngine();
  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  // keep_going is called on this thread as words are recognised, with the count so far; false
  // stops the read, which then throws OcrStopped. Laying out the page comes before the first call
  // and cannot be stopped: a fraction of a second for a page at 300 dpi.
  OcrText read(const GreyImage& image, const std::function<bool(int words)>& keep_going);

 private:
  const TesseractLibrary& library_;
  tesseract::TessBaseAPI* api_;
};

// Why a run cannot read these languages, or "" when it can: the list is not in Tesseract's form,
// Tesseract is missing, or a language's data is not installed (the message names the Debian
// packages that hold it).
std::string ocr_language_problem(const std::string& languages);

// One engine for each of a set of threads (by index), made on first use by the thread that uses
// it and kept for later documents. A failed load is remembered: every later request gives the
// same error at once.
class OcrEnginePool {
 public:
  explicit OcrEnginePool(std::string languages) : languages_(std::move(languages)) {}

  // Not to be called for one index from two threads at once.
  OcrEngine& engine(int index);

 private:
  const std::string languages_;
  std::mutex mutex_;
  std::map<int, std::unique_ptr<OcrEngine>> engines_;
  std::string failure_;
};

}  // namespace vellumor::formats
