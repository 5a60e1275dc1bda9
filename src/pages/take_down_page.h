#pragma once
// The page the marketplace shows in place of an item that is no longer on
// sale: no item data, a notice that the offer was taken down. Told apart from
// other pages without item data (an error page, a page of an unknown layout)
// so a run names the right reason and a check of the source reports the
// item gone.

#include <string_view>

namespace plexomar {

/// True when a page that holds no item data says the item is taken down or no longer exists.
bool IsTakeDownPage(std::string_view pageText);

}  // namespace plexomar
