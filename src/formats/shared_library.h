#pragma once
// Shared objects opened with dlopen on first use rather than linked (gsf_library, zip_library):
// what a start of the program never relocates, it never pays for.

#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vellumor::formats {

// An object opened for the rest of the process: it is never closed, since what it returned may be
// in use until the process ends.
class SharedLibrary {
 public:
  // Throws std::runtime_error with the loader's reason.
  explicit SharedLibrary(const char* soname);

  // The address of a symbol. Throws std::runtime_error when the object lacks it.
  void* symbol(const char* name) const;

  template <typename Function>
  void resolve(const char* name, Function& function) const {
    function = reinterpret_cast<Function>(symbol(name));
  }

 private:
  const char* soname_;
  void* handle_;
};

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
