/*
 * Wraps dlopen and dlsym so that a failure of either becomes an exception naming the library.
 */
#include "formats/shared_library.h"

#include <dlfcn.h>

namespace vellumor::formats {

// RTLD_NOW binds the library's undefined functions here, so a missing one fails the load rather
// than a later call.
SharedLibrary::SharedLibrary(const char* soname) : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error(std::string("cannot load ") + soname + ": " +
                             (reason != nullptr ? reason : "unknown reason"));
  }
}

void* SharedLibrary::symbol(const char* name) const {
  void* address = dlsym(handle_, name);
  if (address == nullptr) throw std::runtime_error(std::string(soname_) + " has no " + name);
  return address;
}

}  // namespace vellumor::formats
