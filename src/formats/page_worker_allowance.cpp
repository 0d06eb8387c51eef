/*
 * Holds a worker count of at least one and runs the subscribed callbacks on whichever thread
 * changes it.
 */
#include "formats/page_worker_allowance.h"

#include <algorithm>
#include <utility>

namespace vellumor::formats {

PageWorkerAllowance::PageWorkerAllowance(int count) : count_(std::max(1, count)) {}

int PageWorkerAllowance::count() const { return count_.load(); }

void PageWorkerAllowance::set(int count) {
  // Stored before the listeners run, so one that calls count() does not see the old value.
  count_.store(std::max(1, count));
  // Called under the lock, so that a subscription cannot end while its listener runs.
  std::lock_guard lock(mutex_);
  // A listener must not call set or create or destroy a Subscription: the mutex is already held
  // and is not recursive.
  for (auto& [id, listener] : listeners_) listener();
}

PageWorkerAllowance::Subscription::Subscription(PageWorkerAllowance& allowance, std::function<void()> listener)
    : allowance_(allowance) {
  std::lock_guard lock(allowance_.mutex_);
  id_ = allowance_.next_id_++;
  allowance_.listeners_.emplace(id_, std::move(listener));
}

PageWorkerAllowance::Subscription::~Subscription() {
  std::lock_guard lock(allowance_.mutex_);
  allowance_.listeners_.erase(id_);
}

}  // namespace vellumor::formats
