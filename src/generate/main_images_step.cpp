#include "generate/main_images_step.h"

#include <algorithm>

#include "generate/failure_reason.h"
#include "generate/image_store.h"
#include "generate/picture_downloads.h"
#include "generate/progress_log.h"
#include "generate/request_outcome.h"

namespace plexomar {

namespace {

// The package lists the first three (Business Assistant) or five main images.
std::vector<std::string> ItemMainImages(const ItemContext& ctx) {
  const std::vector<std::string>& all = ctx.page.mainImages;
  const std::size_t limit = ctx.format == PackageFormat::BusinessAssistant ? 3 : 5;
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(limit, all.size()))};
}

}  // namespace

void StartPictureDownloads(ItemContext& ctx) {
  if (!ctx.pictures) return;
  for (const std::string& address : ItemMainImages(ctx))
    if (ImageStore::IsWebAddress(address))
      ctx.pictures->Prefetch(Client::Plain, address, ctx.cancel);
  // The Business Assistant package lists no sales-attribute pictures.
  if (ctx.format == PackageFormat::BusinessAssistant) return;
  for (const SalesPicture& picture : ctx.page.salesPictures)
    if (ImageStore::IsWebAddress(picture.url))
      ctx.pictures->Prefetch(Client::Page, picture.url, ctx.cancel);
}

void StoreMainImages(ItemContext& ctx) {
  ctx.Log(ProgressLog::MainImagesStart(ctx.thread, ctx.row, ctx.total));
  const ImageStore store(ctx.imageFolder, ctx.format);
  const std::vector<std::string> addresses = ItemMainImages(ctx);
  ItemPictures pictures(ctx);
  int failed = 0;
  // Per image: its name once it is on disk, else empty; and why the first
  // picture that came but could not be kept was not.
  std::vector<std::string> stored(addresses.size());
  std::string notSaved;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const int j = static_cast<int>(i) + 1;
    const std::string name = ImageStore::NewImageName(ctx.record.title, ctx.itemId);
    PictureDownloads::Request request;
    request.route = Client::Plain;
    request.url = addresses[i];
    if (!ImageStore::IsWebAddress(request.url))
      request.direct = [](const std::string&, const CancelToken*) { return RequestOutcome(); };
    request.starting = [&ctx, j] {
      ctx.Log(ProgressLog::MainImageDownloading(ctx.thread, j));
      if (ctx.host) ctx.host->ProcessEvents();
    };
    request.done = [&ctx, &pictures, &failed, &stored, &notSaved, i, name, url = request.url,
                    file = store.MainImagePath(name)](std::string bytes, RequestFailure failure) {
      NoteGivenUpRequest(ctx, "主图", failure);
      std::string why;
      if (SavePicture(ctx, file, bytes, &why)) {
        pictures->Stored(url, file, bytes);
        stored[i] = name;
        return;
      }
      ++failed;
      if (!why.empty() && notSaved.empty()) notSaved = why;
    };
    pictures->Fetch(std::move(request));
  }
  if (!pictures->Wait(ctx)) return;
  // Only pictures on disk are named: the field lists the main images last to
  // first (each goes in front), numbered without the gaps of failed ones,
  // then the sales-attribute pictures.
  int position = 0;
  for (const std::string& name : stored)
    if (!name.empty()) ctx.record.picture.insert(0, ImageStore::MainPictureEntry(name, position++));
  if (failed > 0)
    ctx.Log(ProgressLog::MainImagesFailed(ctx.thread, ctx.row, ctx.total, failed,
                                          static_cast<int>(addresses.size())));
  else
    ctx.Log(ProgressLog::MainImagesDone(ctx.thread, ctx.row, ctx.total));
  // A listing without a main picture is refused by the listing tool: the
  // item is not written and its row stays for another run.
  if (!addresses.empty() && position == 0)
    ctx.failureReason = notSaved.empty() ? FailureReason::kNoMainPicture
                                     : FailureReason::kPictureNotSaved + notSaved;
}

}  // namespace plexomar
