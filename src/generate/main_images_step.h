#pragma once
// The item's main images: downloaded into the image folder and listed in the picture field.

#include <string>
#include <string_view>
#include <vector>

#include "generate/item_context.h"

namespace plexomar {

void StoreMainImages(ItemContext& ctx);

/// Asks for the item's main images and sales-attribute pictures as soon as
/// the page is in, so they come while the marketplace is asked for the rest;
/// the steps that store them take the answers. Nothing without ctx.pictures.
void StartPictureDownloads(ItemContext& ctx);

}  // namespace plexomar
