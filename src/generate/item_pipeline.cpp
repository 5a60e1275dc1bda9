#include "generate/item_pipeline.h"

#include <optional>

#include "generate/attribute_text.h"
#include "generate/category_step.h"
#include "generate/description_step.h"
#include "generate/failure_reason.h"
#include "generate/food_safety_step.h"
#include "generate/item_page_step.h"
#include "generate/main_images_step.h"
#include "generate/package_writer.h"
#include "generate/picture_downloads.h"
#include "generate/progress_log.h"
#include "generate/property_matching_step.h"
#include "generate/seller_rules_step.h"
#include "generate/sku_step.h"
#include "generate/source_watch.h"

namespace plexomar {
namespace {

// The finish part: the description's images, then the main images, then the
// record. Each stage starts once every picture of the one before has been
// handled, so an item's lines come in the order they always did.
class ItemFinish final : public OpenItem {
 public:
  explicit ItemFinish(ItemContext& ctx) : ctx_(ctx), pictures_(ctx) {
    if (WantsDescriptionImages(ctx))
      description_.emplace(ctx, *pictures_, DefaultDescriptionFetchers(), ctx.record.description);
  }

  bool Advance() override {
    while (stage_ != Stage::Done) {
      switch (pictures_->Pump(ctx_)) {
        case PictureDownloads::Progress::Pending:
          return false;
        case PictureDownloads::Progress::Stopped:
          stage_ = Stage::Done;  // left: a stopped item is not written
          break;
        case PictureDownloads::Progress::Settled:
          NextStage();
          break;
      }
    }
    return true;
  }

  void AwaitAnswer() override { pictures_->AwaitAnswer(); }

 private:
  enum class Stage { Description, MainImages, Done };

  // The stage's pictures have all been handled.
  void NextStage() {
    if (stage_ == Stage::Description) {
      if (description_ && description_->Next()) return;  // its next pass is queued
      description_.reset();
      stage_ = Going() ? Stage::MainImages : Stage::Done;
      if (stage_ == Stage::MainImages) {
        mainImages_.emplace(ctx_, *pictures_);
        mainImages_->Start();
      }
      return;
    }
    mainImages_->Finish();
    stage_ = Stage::Done;
    if (Going()) AppendRecord(ctx_);
  }

  bool Going() const { return ctx_.Continue() && !ctx_.Ended(); }

  ItemContext& ctx_;
  ItemPictures pictures_;
  std::optional<DescriptionImages> description_;
  std::optional<MainImages> mainImages_;
  Stage stage_ = Stage::Description;
};

}  // namespace

std::unique_ptr<OpenItem> StartItem(ItemContext& ctx) {
  using Step = void (*)(ItemContext&);
  // A step that fails (or meets the verification page) ends the item: the
  // later steps would only log successes that did not happen.
  auto run = [&ctx](std::initializer_list<Step> steps) {
    for (Step step : steps) {
      if (!ctx.Continue() || ctx.Ended()) return false;
      step(ctx);
    }
    return ctx.Continue() && !ctx.Ended();
  };

  if (!run({FetchItemPage})) return nullptr;
  if (ctx.record.title.empty()) {
    ctx.failureReason = FailureReason::kNoTitle;
    return nullptr;
  }
  ctx.source = SnapshotOfPage(ctx.itemId, ctx.page, ctx.rules ? *ctx.rules : SellerRules{});
  // The description's host is not the item page's: its text comes while the
  // worker asks for the category.
  AskDescriptionEarly(ctx);
  bool going = false;
  if (ctx.format == PackageFormat::BusinessAssistant) {
    going = run({StartPictureDownloads, ResolveCategory, ReadPricesAndSkus, ReadItemQuantity,
                 ApplySellerRules});
  } else {
    going = run({StartPictureDownloads, ResolveCategory, ReadPricesAndSkus, ApplySellerRules,
                 BuildItemAttributeText, CollectFoodSafety, MatchItemProperties, ReadItemLocation});
  }
  if (!going) return nullptr;
  ctx.Log(ProgressLog::BasicFieldsDone(ctx.thread, ctx.row, ctx.total));
  if (!run({[](ItemContext& item) { FetchDescriptionText(item, DefaultDescriptionFetchers()); }}))
    return nullptr;
  return std::make_unique<ItemFinish>(ctx);
}

void RunItemPipeline(ItemContext& ctx) {
  std::unique_ptr<OpenItem> finish = StartItem(ctx);
  if (!finish) return;
  while (!finish->Advance()) finish->AwaitAnswer();
}

}  // namespace plexomar
