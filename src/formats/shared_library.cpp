#include "formats/shared_library.h"

#include <dlfcn.h>

namespace vellumor::formats {

void* open_shared_library(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error(std::string("cannot load ") + soname + ": " +
                             (reason != nullptr ? reason : "unknown reason"));
  }
  return handle;
}

void* shared_library_symbol(void* handle, const char* soname, const char* name) {
  void* address = dlsym(handle, name);
  if (address == nullptr) throw std::runtime_error(std::string(soname) + " has no " + name);
  return address;
}

}  // namespace vellumor::formats
