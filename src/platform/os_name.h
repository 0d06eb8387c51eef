#pragma once

#include <string>

namespace vellumor::platform {

// The OS name as the system reports it: "Linux", "Darwin" or "Windows". Behaviour that depends
// on the OS switches on this text, so tests can hand another OS's name to the same logic.
std::string os_name();

}  // namespace vellumor::platform
