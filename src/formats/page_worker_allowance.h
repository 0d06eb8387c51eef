#pragma once
// How many of a PDF's page workers may read at once, changed while the pages are being read.
//
// A run over worker processes gives each document one core; a core that no document holds (the
// queue has run dry, or the run has fewer documents than cores) is lent to the pages of a PDF
// still being read, and taken back when a new document needs it. Without that, a large PDF read
// beside other documents would add threads to cores that are already busy, and every extra
// thread opens its own copy of the document: work that buys nothing there.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace vellumor::formats {

class PageWorkerAllowance {
 public:
  explicit PageWorkerAllowance(int count);

  // Never below 1: the first worker always reads.
  int count() const;
  void set(int count);

  // While it lives, listener is called after every change (on the thread that made it).
  class Subscription {
   public:
    Subscription(PageWorkerAllowance& allowance, std::function<void()> listener);
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    PageWorkerAllowance& allowance_;
    int id_;
  };

 private:
  // Read by page workers under their pass's lock, so never behind this object's own lock.
  std::atomic<int> count_;
  std::mutex mutex_;
  int next_id_ = 0;
  std::map<int, std::function<void()>> listeners_;
};

}  // namespace vellumor::formats
