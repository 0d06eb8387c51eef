#pragma once
// A PowerPoint 97-2003 presentation (.ppt) read into what extraction needs, by our own code over
// the compound-file layer: the slides in presentation order, each with its shapes' texts and its
// speaker notes, in the same form a .pptx gives (slide_text.h).
//
// The slides are reached the way PowerPoint reaches them: the current-user record names the
// last user edit; the chain of edits, newest first, gives the persist directory (object id to
// stream offset); the document record's slide list gives the slides in order, and each slide's
// notes through its notes id.
//
// Every count, offset and chain read from the file is bounded; a cycle in the edit chain or
// the persist directory, or an offset outside the stream, throws PptError. Inside a slide the
// reading is forgiving: a record cut short by the end of a truncated stream gives what it holds,
// and a notes page that cannot be found leaves the slide without one.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "formats/slide_text.h"

namespace vellumor::formats {

// A message for the user: "not a valid .ppt file (...)", "file is password-protected",
// "PowerPoint 95 presentation not supported".
class PptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PptDocument final : public Presentation {
 public:
  // Opens the container and reads the edit chain, the persist directory and the slide list.
  // Throws PptError.
  explicit PptDocument(const std::filesystem::path& path);
  // The same from a file's bytes, which are copied.
  static std::unique_ptr<PptDocument> from_bytes(std::string bytes);
  ~PptDocument() override;
  PptDocument(const PptDocument&) = delete;
  PptDocument& operator=(const PptDocument&) = delete;

  std::size_t slide_count() const override;
  // Throws PptError when the slide's records cannot be read.
  SlideText slide(std::size_t index) const override;
  void read_pictures(const std::function<void(SlidePicture picture)>& receive) const override;

  struct Parts;  // the container and what was read from it, kept out of this header

 private:
  explicit PptDocument(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace vellumor::formats
