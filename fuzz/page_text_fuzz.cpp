// Page bytes from the marketplace: decoding and marker extraction must never
// crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "web/encoding.h"
#include "web/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = plexomar::PageText(bytes);
  plexomar::TextBetween(text, "。这是", "的详细页面。");
  plexomar::TextBetween(text, "max#引号:#引号", "#引号");
  plexomar::TextBefore(text, "、", 3, true);
  plexomar::TextAfterLast(text, "/", static_cast<int>(size % 50));
  plexomar::TextAfterOrBetween(text, "=", ";");
  plexomar::Utf8ToGbk(text);
  plexomar::Utf16LeToUtf8(bytes);
  plexomar::GzipInflate(bytes);
  return 0;
}
