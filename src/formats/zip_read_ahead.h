#pragma once
// Inflates a zip entry on a thread of its own, a few chunks ahead of the caller, so that a large
// part is inflated on one core while it is parsed on another. What the entry stream throws
// reaches the caller at the same point of the data as a plain read would have.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "formats/zip_archive.h"

namespace vellumor::formats {

class ZipReadAhead {
 public:
  // Takes the stream over; the stream must not be touched by anyone else meanwhile, nor its
  // archive read from another thread.
  ZipReadAhead(std::unique_ptr<ZipEntryStream> stream, std::size_t chunk_size);
  ~ZipReadAhead();
  ZipReadAhead(const ZipReadAhead&) = delete;
  ZipReadAhead& operator=(const ZipReadAhead&) = delete;

  // The next inflated bytes, valid until the next call; empty at the end of the entry. Rethrows
  // the stream's failure once the bytes before it have been handed out.
  std::string_view next();

 private:
  struct Chunk {
    std::vector<char> bytes;
    std::size_t size = 0;
  };
  static constexpr std::size_t kChunks = 4;

  void inflate();

  std::unique_ptr<ZipEntryStream> stream_;
  std::vector<Chunk> chunks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;    // chunks filled, in all
  std::size_t consumed_ = 0;  // chunks handed out and given back, in all
  bool holding_ = false;      // the caller has the chunk consumed_ points at
  bool ended_ = false;        // no chunk after the filled ones
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace vellumor::formats
