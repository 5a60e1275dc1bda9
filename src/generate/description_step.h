#pragma once
// The item's description and, when the settings ask for it, its images stored
// locally with the description pointing at the local copies.

#include <functional>
#include <memory>
#include <string>

#include "generate/item_context.h"
#include "web/web_request.h"

namespace plexomar {

/// The request routes the description step uses, each taking an address and
/// the run's cancel token and giving the outcome (an empty body on failure).
/// The defaults are the page request, the simple client and the timed request
/// with their builders' defaults; the benchmark and the tests swap in routes
/// without a network.
struct DescriptionFetchers {
  using Fetch = std::function<RequestOutcome(const std::string& url, const CancelToken* cancel)>;
  Fetch page;    // the page request
  Fetch simple;  // the simple client
  Fetch timed;   // the timed request, 90-second limit
  Fetch text;    // the description itself (the page request); empty: page
  /// The images go by the same routines, side by side (PictureDownloads)
  /// rather than through the three calls above, which then serve the
  /// description page alone. Set by DefaultDescriptionFetchers.
  bool sideBySide = false;
};
DescriptionFetchers DefaultDescriptionFetchers();

/// Fetches the description named by the item page into ctx.record.description
/// and, with "download description images" ticked in the
/// live settings, stores its images below ctx.imageFolder.
void FetchDescription(ItemContext& ctx);
void FetchDescription(ItemContext& ctx, const DescriptionFetchers& fetchers);

/// The text of the description named by the item page into
/// ctx.record.description, without its images: the part of
/// FetchDescription that asks the marketplace. The answer of the request
/// AskDescriptionEarly sent is taken in place of the first request.
void FetchDescriptionText(ItemContext& ctx, const DescriptionFetchers& fetchers);
/// Sends the first request for the description named by the item page on
/// ctx.fetcher, so that its answer comes while the worker asks the other
/// hosts for the item (the category search, the property list); nothing
/// without a fetcher or an address.
void AskDescriptionEarly(ItemContext& ctx);
/// Whether the item's description images are to be stored (the live
/// settings ask for it and there is a description).
bool WantsDescriptionImages(const ItemContext& ctx);

class PictureDownloads;

/// The description's image passes for an item that is finished while its
/// worker goes on. Next applies the pass whose pictures have all been
/// handled (settled false: the run stopped before they were) and queues the
/// next pass's pictures on `pictures`; false once no pass is left, the
/// description rewritten as far as it got.
class DescriptionImages {
 public:
  DescriptionImages(ItemContext& ctx, PictureDownloads& pictures, DescriptionFetchers fetchers,
                    std::string& description);
  ~DescriptionImages();
  DescriptionImages(const DescriptionImages&) = delete;
  DescriptionImages& operator=(const DescriptionImages&) = delete;
  bool Next(bool settled = true);

  class ImagePass;  // one pass over the description (description_step.cpp)

 private:
  ItemContext& ctx_;
  PictureDownloads& pictures_;
  const DescriptionFetchers fetchers_;
  std::string& description_;
  int passesDone_ = 0;
  std::unique_ptr<ImagePass> pass_;
};

/// The two image passes over a description: image tags, then background
/// attributes. Each image found is downloaded into the item's description
/// image folder and its address in the description replaced by a file://
/// address of the copy; an image that never comes is cut out. The images of a pass are fetched side
/// by side; the rewrites follow page order. Leaves early (with the description as far as it got)
/// when the run stops.
std::string StoreDescriptionImages(ItemContext& ctx, std::string description,
                                   const DescriptionFetchers& fetchers);

}  // namespace plexomar
