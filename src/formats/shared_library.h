#pragma once
// Shared objects opened with dlopen on first use rather than linked (gsf_library, zip_library):
// what a start of the program never relocates, it never pays for.

#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vellumor::formats {

// Opens the object for the rest of the process (it is never closed). Throws std::runtime_error
// with the loader's reason.
void* open_shared_library(const char* soname);

// The address of a symbol of an opened object. Throws std::runtime_error when the object lacks it.
void* shared_library_symbol(void* handle, const char* soname, const char* name);

template <typename Function>
void resolve(void* handle, const char* soname, const char* name, Function& function) {
  function = reinterpret_cast<Function>(shared_library_symbol(handle, soname, name));
}

// What load returns, made once for the whole process. A failed load is remembered as its
// message, so every later use gives the same reason without trying again.
template <typename Library>
const Library& loaded_once(Library (*load)()) {
  static std::once_flag once;
  static Library library;
  static std::string failure;
  std::call_once(once, [load] {
    try {
      library = load();
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  if (!failure.empty()) throw std::runtime_error(failure);
  return library;
}

}  // namespace vellumor::formats
