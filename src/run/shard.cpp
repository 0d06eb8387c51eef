/*
 * Settles which shard a process is, from an "I/N" text or a job scheduler's environment variables,
 * and which shard a document belongs to, from a hash of its path. Both ways of naming a shard end
 * in the same range check, so a parsed shard has an index from 1 to its count. Documents are
 * numbered on that same scale, so the two can be compared directly.
 */
#include "run/shard.h"

#include <charconv>
#include <stdexcept>

#include "run/file_fingerprint.h"

namespace vellumor {
namespace {

// A whole number of digits only; none for anything else (signs, blanks, overflow).
std::optional<long long> whole_number(std::string_view text) {
  long long value = 0;
  // Twelve characters keep the value below 10^12, so the sums and differences callers form cannot
  // overflow.
  if (text.empty() || text.size() > 12) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "3x" is caught by end; it accepts a
  // minus itself, hence the test of the first character.
  if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' || text.front() == '+') {
    return std::nullopt;
  }
  return value;
}

long long required(const std::function<const char*(const char*)>& variable, const char* name) {
  const char* value = variable(name);
  if (value == nullptr) throw std::invalid_argument(std::string(name) + " is not set");
  const auto number = whole_number(value);
  if (!number) throw std::invalid_argument(std::string(name) + " is not a whole number: " + value);
  return *number;
}

// Checks the wide values before narrowing them to int, where a large number could wrap into the
// valid range.
Shard checked(long long index, long long count) {
  if (count < 1 || count > kMostShards) {
    throw std::invalid_argument("the number of shards must be from 1 to " + std::to_string(kMostShards));
  }
  if (index < 1 || index > count) {
    throw std::invalid_argument("shard " + std::to_string(index) + " is not one of 1 to " + std::to_string(count));
  }
  return Shard{static_cast<int>(index), static_cast<int>(count)};
}

}  // namespace

std::string Shard::name() const { return std::to_string(index) + "-of-" + std::to_string(count); }

// Splits at the first slash; in "1/2/3" the rest, "2/3", is no whole number and is refused. "auto"
// throws here too.
Shard parse_shard(std::string_view text) {
  const std::size_t slash = text.find('/');
  const auto index = slash == std::string_view::npos ? std::nullopt : whole_number(text.substr(0, slash));
  const auto count = slash == std::string_view::npos ? std::nullopt : whole_number(text.substr(slash + 1));
  if (!index || !count) throw std::invalid_argument("expected I/N (shard I of N, from 1), or auto");
  return checked(*index, *count);
}

Shard shard_from_environment(const std::function<const char*(const char*)>& variable, std::optional<int> count) {
  if (variable("JOB_COMPLETION_INDEX") != nullptr) {
    if (!count) throw std::invalid_argument("a Kubernetes Indexed Job needs the number of shards: add --shards N");
    // Completion indexes start at 0, shards at 1: index 0 with 4 shards is shard 1 of 4.
    return checked(required(variable, "JOB_COMPLETION_INDEX") + 1, *count);
  }
  if (variable("SLURM_ARRAY_TASK_ID") != nullptr) {
    const long long id = required(variable, "SLURM_ARRAY_TASK_ID");
    const long long first = variable("SLURM_ARRAY_TASK_MIN") ? required(variable, "SLURM_ARRAY_TASK_MIN") : 0;
    const long long step = variable("SLURM_ARRAY_TASK_STEP") ? required(variable, "SLURM_ARRAY_TASK_STEP") : 1;
    const long long tasks = required(variable, "SLURM_ARRAY_TASK_COUNT");
    if (count && *count != tasks) {
      throw std::invalid_argument("--shards " + std::to_string(*count) + " differs from the job array's " +
                                  std::to_string(tasks) + " tasks");
    }
    // The step is tested first, as a zero step would divide by zero. With first 10, step 2 and 4
    // tasks, id 14 becomes shard 3 of 4, while id 15 is refused.
    if (step < 1 || id < first || (id - first) % step != 0) {
      throw std::invalid_argument("the job array's task ids are not a range (use --array=0-" +
                                  std::to_string(tasks - 1) + ")");
    }
    return checked((id - first) / step + 1, tasks);
  }
  throw std::invalid_argument(
      "--shard auto needs a Kubernetes Indexed Job (JOB_COMPLETION_INDEX) or a Slurm job array (SLURM_ARRAY_TASK_ID)");
}

// count must be at least 1. A hash of 10 with 4 shards leaves 2, so shard 3; another count moves
// documents between shards.
int shard_of(std::string_view relative_path, int count) {
  return static_cast<int>(text_hash(relative_path) % static_cast<std::uint64_t>(count)) + 1;
}

}  // namespace vellumor
