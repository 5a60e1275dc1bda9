#include "generate/item_pipeline.h"

#include "generate/attribute_text.h"
#include "generate/category_step.h"
#include "generate/description_step.h"
#include "generate/food_safety_step.h"
#include "generate/item_page_step.h"
#include "generate/main_images_step.h"
#include "generate/package_writer.h"
#include "generate/progress_log.h"
#include "generate/property_matching_step.h"
#include "generate/sku_step.h"

namespace plexomar {

void RunItemPipeline(ItemContext& ctx) {
  using Step = void (*)(ItemContext&);
  auto run = [&ctx](std::initializer_list<Step> steps) {
    for (Step step : steps) {
      if (!ctx.Continue()) return false;
      step(ctx);
    }
    return ctx.Continue();
  };

  bool going = false;
  if (ctx.format == PackageFormat::BusinessAssistant) {
    going = run({FetchItemPage, StartPictureDownloads, ResolveCategory, ReadPricesAndSkus,
                 ReadItemQuantity});
  } else {
    going = run({FetchItemPage, StartPictureDownloads, ResolveCategory, ReadPricesAndSkus,
                 BuildItemAttributeText, CollectFoodSafety, MatchItemProperties, ReadItemLocation});
  }
  if (!going) return;
  ctx.Log(ProgressLog::BasicFieldsDone(ctx.thread, ctx.row, ctx.total));
  if (!run({FetchDescription, StoreMainImages})) return;
  AppendRecord(ctx);
}

}  // namespace plexomar
