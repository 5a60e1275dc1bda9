#include "generate/item_pipeline.h"

#include "generate/attribute_text.h"
#include "generate/category_step.h"
#include "generate/description_step.h"
#include "generate/failure_reason.h"
#include "generate/food_safety_step.h"
#include "generate/item_page_step.h"
#include "generate/main_images_step.h"
#include "generate/package_writer.h"
#include "generate/progress_log.h"
#include "generate/property_matching_step.h"
#include "generate/seller_rules_step.h"
#include "generate/sku_step.h"

namespace plexomar {

void RunItemPipeline(ItemContext& ctx) {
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

  if (!run({FetchItemPage})) return;
  if (ctx.record.title.empty()) {
    ctx.failureReason = FailureReason::kNoTitle;
    return;
  }
  bool going = false;
  if (ctx.format == PackageFormat::BusinessAssistant) {
    going = run({StartPictureDownloads, ResolveCategory, ReadPricesAndSkus, ReadItemQuantity,
                 ApplySellerRules});
  } else {
    going = run({StartPictureDownloads, ResolveCategory, ReadPricesAndSkus, ApplySellerRules,
                 BuildItemAttributeText, CollectFoodSafety, MatchItemProperties, ReadItemLocation});
  }
  if (!going) return;
  ctx.Log(ProgressLog::BasicFieldsDone(ctx.thread, ctx.row, ctx.total));
  if (!run({FetchDescription, StoreMainImages})) return;
  AppendRecord(ctx);
}

}  // namespace plexomar
