/*
 * Cuts the object assigned to offer_details out of the script, parses it and returns its "content"
 * text.
 */
#include "pages/description_answer.h"

#include "pages/json_answer.h"

namespace plexomar {

std::string OfferDetailsContent(std::string_view answer) {
  const std::string_view object = AssignedValue(answer, "offer_details");
  if (object.empty()) return {};
  const ParsedJson parsed(object, true);
  return parsed.Ok() ? JsonText(JsonChild(parsed.Root(), "content")) : std::string();
}

}  // namespace plexomar
