/*
 * Runs a producer thread that inflates into a ring of buffers while the caller drains them in
 * order through next(). filled_ and consumed_ are running totals guarded by mutex_: their
 * difference is the number of chunks in use, and each modulo kChunks gives a slot. One condition
 * variable wakes both sides.
 */
#include "formats/zip_read_ahead.h"

namespace vellumor::formats {

ZipReadAhead::ZipReadAhead(std::unique_ptr<ZipEntryStream> stream, std::size_t chunk_size)
    : stream_(std::move(stream)), chunks_(kChunks) {
  for (auto& chunk : chunks_) chunk.bytes.resize(chunk_size);
  // Started last, because inflate() uses the sized buffers at once.
  worker_ = std::thread([this] { inflate(); });
}

ZipReadAhead::~ZipReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // A worker waiting for a free slot wakes and leaves; one inside a read finishes that chunk
  // first, so join() may wait for it.
  changed_.notify_all();
  worker_.join();
}

void ZipReadAhead::inflate() {
  try {
    while (true) {
      Chunk* chunk = nullptr;
      {
        std::unique_lock lock(mutex_);
        // With filled_ at 6 and consumed_ at 2 all four slots are in use, so the worker sleeps.
        // Once consumed_ is 3, chunk 6 goes into slot 6 % 4 = 2, the one just given back.
        changed_.wait(lock, [&] { return stopping_ || filled_ - consumed_ < kChunks; });
        if (stopping_) return;
        chunk = &chunks_[filled_ % kChunks];
      }
      // Only this thread writes a chunk between its being given back and its being filled.
      chunk->size = stream_->read(chunk->bytes.data(), chunk->bytes.size());
      {
        const std::lock_guard lock(mutex_);
        if (chunk->size == 0) {
          ended_ = true;
        } else {
          ++filled_;
        }
      }
      changed_.notify_all();
      if (chunk->size == 0) return;
    }
  } catch (...) {
    {
      const std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      ended_ = true;
    }
    changed_.notify_all();
  }
}

std::string_view ZipReadAhead::next() {
  std::unique_lock lock(mutex_);
  if (holding_) {
    ++consumed_;
    holding_ = false;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return filled_ > consumed_ || ended_; });
  // Tested before failure_, so that chunks filled ahead of an error still go out first.
  if (filled_ > consumed_) {
    holding_ = true;
    const Chunk& chunk = chunks_[consumed_ % kChunks];
    return {chunk.bytes.data(), chunk.size};
  }
  if (failure_) std::rethrow_exception(failure_);
  return {};
}

}  // namespace vellumor::formats
