#pragma once
// A pause that a stop ends at once, for the waits of background work.

#include <chrono>
#include <stop_token>

namespace vellumor {

// Waits for duration, or until stop is requested; true when the whole time passed.
bool pause_for(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace vellumor
