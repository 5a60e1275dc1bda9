// A package file as someone else may have written it: the checker reads it
// without crashing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "generate/package_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plexomar::CheckPackageBytes(std::string(reinterpret_cast<const char*>(data), size), {});
  std::string prefixed = "version 1.00" + std::string(reinterpret_cast<const char*>(data), size);
  plexomar::CheckPackageBytes(prefixed, {});
  std::string utf16 = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(data), size);
  plexomar::CheckPackageBytes(utf16, {});
  return 0;
}
