#pragma once
// The text side of an item's description: where it lives, how the two forms
// of the description page give it up, and the rewrites its images need.
// Pure functions of their arguments, so the step's network code stays apart.

#include <filesystem>
#include <string>
#include <string_view>

#include "pages/older_item_page.h"

namespace plexomar {

/// First form: the script variable offer_details whose content is the HTML
/// (see OfferDetailsContent).
std::string DescriptionFromOfferDetails(std::string_view descriptionPage);

/// Second form: the script variable desc in single quotes; scheme-less
/// addresses after ="// get "http:".
std::string DescriptionFromDescScript(std::string_view descriptionPage);

/// Third form (current-layout pages): the answer is the HTML itself; "" when
/// it does not start with markup.
std::string DescriptionFromPlainHtml(std::string_view descriptionPage);

/// A description image that did not come: empty, the marketplace's 1x1
/// placeholder GIF, or "404" in its text before the first zero byte.
bool IsBadImageBody(std::string_view bytes);

/// The address to request for an address found in the description: "amp;"
/// taken out so that "&amp;" becomes "&".
std::string ImageRequestAddress(std::string_view found);

/// Replaces every occurrence of from (ASCII letters in any case) by to.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view from,
                                std::string_view to);

/// A local file as a file:// URL ("file:///home/..." for an absolute path);
/// characters that would end or break the address are percent-encoded.
std::string FileUrl(const std::filesystem::path& file);

}  // namespace plexomar
