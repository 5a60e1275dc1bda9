#include "generate/main_images_step.h"

#include <algorithm>

#include "generate/failure_reason.h"
#include "generate/image_store.h"
#include "generate/picture_address.h"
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
      ctx.pictures->Prefetch(Client::Plain, FullSizePictureAddress(address), ctx.cancel);
  // The Business Assistant package lists no sales-attribute pictures.
  if (ctx.format == PackageFormat::BusinessAssistant) return;
  for (const SalesPicture& picture : ctx.page.salesPictures)
    if (ImageStore::IsWebAddress(picture.url))
      ctx.pictures->Prefetch(Client::Page, FullSizePictureAddress(picture.url), ctx.cancel);
}

MainImages::MainImages(ItemContext& ctx, PictureDownloads& pictures)
    : ctx_(ctx), pictures_(pictures), addresses_(ItemMainImages(ctx)), stored_(addresses_.size()) {}

void MainImages::Start() {
  ctx_.Log(ProgressLog::MainImagesStart(ctx_.thread, ctx_.row, ctx_.total));
  const ImageStore store(ctx_.imageFolder, ctx_.format);
  for (std::size_t i = 0; i < addresses_.size(); ++i) {
    const int j = static_cast<int>(i) + 1;
    const std::string name = ImageStore::NewImageName(ctx_.record.title, ctx_.itemId);
    PictureDownloads::Request request = PictureRequest(Client::Plain, addresses_[i]);
    request.starting = [&ctx = ctx_, j] {
      ctx.Log(ProgressLog::MainImageDownloading(ctx.thread, j));
      if (ctx.host) ctx.host->ProcessEvents();
    };
    request.done = [this, i, name, url = request.url,
                    file = store.MainImagePath(name)](std::string bytes, RequestFailure failure) {
      NoteGivenUpRequest(ctx_, "主图", failure);
      pictures_.Prepare(std::move(bytes), PictureUse::Main, [=, this](ReadyPicture picture) {
        std::string why;
        if (SavePicture(ctx_, file, picture, &why)) {
          // A squared picture is this use's alone: a SKU or description
          // picture of the same address takes the one that came.
          if (!picture.reshaped) pictures_.Stored(url, file, picture.bytes);
          stored_[i] = name;
          return;
        }
        ++failed_;
        if (!why.empty() && notSaved_.empty()) notSaved_ = why;
      });
    };
    pictures_.Fetch(std::move(request));
  }
}

void MainImages::Finish() {
  // Only pictures on disk are named: the field lists the main images last to
  // first (each goes in front), numbered without the gaps of failed ones,
  // then the sales-attribute pictures.
  int position = 0;
  for (const std::string& name : stored_)
    if (!name.empty())
      ctx_.record.picture.insert(0, ImageStore::MainPictureEntry(name, position++));
  if (failed_ > 0)
    ctx_.Log(ProgressLog::MainImagesFailed(ctx_.thread, ctx_.row, ctx_.total, failed_,
                                           static_cast<int>(addresses_.size())));
  else
    ctx_.Log(ProgressLog::MainImagesDone(ctx_.thread, ctx_.row, ctx_.total));
  // A listing without a main picture is refused by the listing tool: the
  // item is not written and its row stays for another run.
  if (!addresses_.empty() && position == 0)
    ctx_.failureReason = notSaved_.empty() ? FailureReason::kNoMainPicture
                                           : FailureReason::kPictureNotSaved + notSaved_;
}

void StoreMainImages(ItemContext& ctx) {
  ItemPictures pictures(ctx);
  MainImages images(ctx, *pictures);
  images.Start();
  if (pictures->Wait(ctx)) images.Finish();
}

}  // namespace plexomar
