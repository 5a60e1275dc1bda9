// Bytes from image servers and the category services: image kinds, gzip and
// ZIP answers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "generate/category_props.h"
#include "generate/image_type.h"
#include "web/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  plexomar::SniffImageType(bytes);
  plexomar::GzipInflate(bytes);
  std::string entry;
  plexomar::ReadZipEntry(bytes, "50010850.txt", 1 << 20, entry);
  plexomar::IsUnusablePropsAnswer(bytes);
  return 0;
}
