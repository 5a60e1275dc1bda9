#pragma once
// The marketplace answers requests it takes for a crawler with a verification
// page (a slider check) instead of the page asked for, for item pages, list
// pages and descriptions alike. Every reader of a page asks this unit, so the
// signs of such a page live in one table.

#include <string_view>

namespace plexomar {

/// True when the page text is the marketplace's verification page.
bool IsVerificationPage(std::string_view pageText);

}  // namespace plexomar
