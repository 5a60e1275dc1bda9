/*
 * Unwraps the JSONP call, parses the JSON and searches it recursively for "sid", accepting the
 * result only if it is all digits.
 */
#include "pages/category_search_answer.h"

#include "pages/json_answer.h"

namespace plexomar {

namespace {

namespace dom = simdjson::dom;

// The first "sid" member below node, depth first in document order.
JsonNode FirstSid(dom::element node, int depth) {
  // Bounds the recursion on deeply nested input.
  if (depth > 32) return std::nullopt;
  dom::object object;
  if (node.get(object) == simdjson::SUCCESS) {
    for (dom::key_value_pair field : object) {
      // This ends the whole search, even when the value later fails the digits check. In
      // {"a":{"sid":5},"sid":7} the nested 5 wins.
      if (field.key == "sid") return field.value;
      if (JsonNode found = FirstSid(field.value, depth + 1)) return found;
    }
    return std::nullopt;
  }
  for (dom::element item : JsonItems(node))
    if (JsonNode found = FirstSid(item, depth + 1)) return found;
  return std::nullopt;
}

}  // namespace

std::string CategoryIdOfSearchAnswer(std::string_view answer) {
  const ParsedJson parsed(JsonpArgument(answer), true);
  if (!parsed.Ok()) return {};
  std::string cid = JsonText(FirstSid(parsed.Root(), 0));
  const bool digits = !cid.empty() && cid.find_first_not_of("0123456789") == std::string::npos;
  return digits ? cid : std::string();
}

}  // namespace plexomar
