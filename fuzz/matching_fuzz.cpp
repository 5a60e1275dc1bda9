// Property matching with a fuzzed property list and attribute text: every
// item must finish, whatever the service answered.
#include <cstddef>
#include <cstdint>
#include <string>

#include "generate/property_matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The first line is the attribute text, the rest the property list.
  const std::size_t cut = input.find('\n');
  const std::string attributes = cut == std::string::npos ? input : input.substr(0, cut);
  const std::string props = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  plexomar::MatchOptions options;
  options.customId = [] { return std::string("99912345"); };
  plexomar::MatchProperties(attributes, props, "12.5:10::" + attributes.substr(0, 20) + ";",
                            std::string(32, 'a') + ":2:0:" + attributes.substr(0, 10) + "|;",
                            options);
  return 0;
}
