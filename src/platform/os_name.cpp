/*
 * Takes the name from uname, or one fixed at compile time where uname fails or is absent.
 */
#include "platform/os_name.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

namespace vellumor::platform {

std::string os_name() {
#ifdef _WIN32
  return "Windows";
#else
  utsname name{};
  if (uname(&name) == 0 && name.sysname[0] != '\0') return name.sysname;
#ifdef __APPLE__
  return "Darwin";
#else
  return "Linux";
#endif
#endif
}

}  // namespace vellumor::platform
