#pragma once
// One share of a folder's documents, for a run split over machines by a batch scheduler. A
// document falls to a shard by a hash of its path below the input folder: stable, the same on
// every machine, and with no list shared between the shards.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellumor {

struct Shard {
  int index = 1;  // from 1
  int count = 1;

  bool operator==(const Shard&) const = default;
  // "2-of-3", as the files a shard writes are named.
  std::string name() const;
};

inline constexpr int kMostShards = 100000;

// "I/N", 1 <= I <= N. Throws std::invalid_argument with the reason.
Shard parse_shard(std::string_view text);

// The shard a scheduler's job gives through its environment: a Kubernetes Indexed Job
// (JOB_COMPLETION_INDEX, from 0; the count is given, as --shards N) or a Slurm job array
// (SLURM_ARRAY_TASK_ID, counted from SLURM_ARRAY_TASK_MIN by SLURM_ARRAY_TASK_STEP, and
// SLURM_ARRAY_TASK_COUNT). Throws std::invalid_argument saying what is missing.
Shard shard_from_environment(const std::function<const char*(const char*)>& variable, std::optional<int> count);

// The shard (from 1) of a document, by its path below the input folder in generic form.
int shard_of(std::string_view relative_path, int count);

}  // namespace vellumor
