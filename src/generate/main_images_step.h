#pragma once
// The item's main images: downloaded into the image folder and listed in the picture field.

#include <string>
#include <string_view>
#include <vector>

#include "generate/item_context.h"

namespace plexomar {

class PictureDownloads;

/// Downloads the main images into the image folder and lists them in the
/// picture field; waits for them on the spot.
void StoreMainImages(ItemContext& ctx);

/// StoreMainImages in two halves, for an item that is finished while its
/// worker goes on: Start writes the first line and queues the pictures on
/// `pictures`; Finish, once they have all been handled, fills the picture
/// field and says how it went (an item without a main picture fails).
class MainImages {
 public:
  MainImages(ItemContext& ctx, PictureDownloads& pictures);
  MainImages(const MainImages&) = delete;
  MainImages& operator=(const MainImages&) = delete;
  void Start();
  void Finish();

 private:
  ItemContext& ctx_;
  PictureDownloads& pictures_;
  const std::vector<std::string> addresses_;
  // Per image: its name once it is on disk, else empty; and why the first
  // picture that came but could not be kept was not.
  std::vector<std::string> stored_;
  std::string notSaved_;
  int failed_ = 0;
};

/// Asks for the item's main images and sales-attribute pictures as soon as
/// the page is in, so they come while the marketplace is asked for the rest;
/// the steps that store them take the answers. Nothing without ctx.pictures.
void StartPictureDownloads(ItemContext& ctx);

}  // namespace plexomar
