#pragma once
// The description address's answer: a script that assigns offer_details an
// object whose "content" is the description's HTML.

#include <string>
#include <string_view>

namespace plexomar {

/// The HTML of the offer_details object the answer's script assigns, its
/// string decoded by the JSON escape rules (\n, \t, \uXXXX with surrogate
/// pairs, \\, \/, \"); "" when the answer assigns none or it does not read.
std::string OfferDetailsContent(std::string_view answer);

}  // namespace plexomar
