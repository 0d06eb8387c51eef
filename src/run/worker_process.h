#pragma once
// One worker process of a run, seen from the run: started with a channel on descriptor 3, in a
// process group of its own (a Ctrl-C at the terminal is the run's to handle, not the worker's),
// with default signal handling and an empty signal mask whatever the starting thread blocks.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "run/worker_channel.h"

namespace vellumor::worker {

class WorkerProcess {
 public:
  // Throws std::runtime_error when the program cannot be started. environment: NAME=VALUE
  // entries added to this process's own environment for the worker, except for names it sets.
  explicit WorkerProcess(const std::vector<std::string>& command, const std::vector<std::string>& environment = {});
  // Closes the channel, gives the worker a moment to leave on its own, then kills it.
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  pid_t pid() const { return pid_; }
  int channel() const { return channel_.get(); }

  bool send(const Message& message) { return send_message(channel_.get(), message); }
  MessageReader::Status receive(std::vector<Message>& messages) { return reader_.read_available(channel_.get(), messages); }

  // SIGKILL, then waits for it; returns how it ended ("killed by signal 9", "exit status 1").
  std::string kill();
  // Waits for a worker whose channel has closed; describes how it ended.
  std::string wait();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  platform::UniqueFd channel_;
  MessageReader reader_;
};

}  // namespace vellumor::worker
