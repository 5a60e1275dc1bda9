#pragma once
// The Taobao upload host's category search answer: JSON (or a JSONP call)
// whose first "sid" member names the category found.

#include <string>
#include <string_view>

namespace plexomar {

/// The value of the answer's first "sid" member (in document order, at any
/// depth), as text, when it is all digits: it becomes a CSV field and, later,
/// part of a file name. "" when the answer names none or does not read.
std::string CategoryIdOfSearchAnswer(std::string_view answer);

}  // namespace plexomar
