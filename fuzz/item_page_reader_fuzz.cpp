// Item pages of the current layouts: whatever the page holds where its data
// object should be (cut short, unbalanced, odd keys, back-references that
// loop), reading it must end in values or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pages/item_page_reader.h"
#include "pages/json_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  plexomar::ReadCurrentItemPage(text);
  plexomar::StrictJson(text);
  plexomar::SplitLocation(text);
  // The same bytes as the object of either layout.
  plexomar::ReadCurrentItemPage("<script>window.__INIT_DATA=" + text + "</script>");
  plexomar::ReadCurrentItemPage("<script>window.context=(function(b,d){return d})(x," + text +
                                ");</script>");
  return 0;
}
