// The pipeline's kind of patterns over arbitrary page text, and arbitrary
// patterns over a fixed text: no crash, no hang past the engine's limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "regex/regex_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  static const char* kPatterns[] = {R"re("original":"(.*?)"}'>)re", R"re((.*?):(.*?)，)re",
                                    R"re(<img[\s\S]*?src="(.*?)"[\s\S]*?>)re", "<a(.+?)>|</a>"};
  for (const char* pattern : kPatterns) {
    plexomar::RegexObject re;
    re.Create(pattern);
    int n = re.Execute(input);
    for (int i = 1; i <= n && i < 4; ++i) re.GroupText(i, 1);
    re.Replace(input, "$1$2");
  }
  const std::size_t cut = input.find('\n');
  if (cut != std::string::npos) {
    plexomar::RegexReplace(input.substr(0, cut), "颜色:红色，尺码:XL，" + input.substr(cut + 1), "$1$3",
                           false);
  }
  return 0;
}
