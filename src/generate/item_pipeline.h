#pragma once
// One item from page to record: the steps in the order the package formats
// need them, with a look at the run's state between every two steps so that
// Pause holds and Stop leaves the item at the next step boundary.
//
// An item goes in two parts. The marketplace part (StartItem) asks the
// marketplace for everything the item needs: the page, then the category
// (one request after another to the item's hosts) while the description's
// text comes from its own host, asked for the moment the page named it; its
// pictures are asked for beside it. The finish part (the OpenItem it returns) waits for nothing:
// it stores the description's images and rewrites the description in page
// order, stores the main images, and appends the record, each stage once
// the pictures of the one before have their outcome.

#include <memory>

#include "generate/item_context.h"
#include "generate/open_item.h"

namespace plexomar {

/// The item's marketplace part. Returns what finishes the item; null when it
/// ended already (failed, skipped, blocked or stopped).
std::unique_ptr<OpenItem> StartItem(ItemContext& ctx);

/// Both parts, the pictures waited for on the spot: appends the record when
/// the item has a title.
void RunItemPipeline(ItemContext& ctx);

}  // namespace plexomar
