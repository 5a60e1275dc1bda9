#include "generate/sku_step.h"

#include "generate/image_store.h"
#include "generate/progress_log.h"
#include "generate/request_outcome.h"
#include "generate/sku_extract.h"
#include "web/http_client.h"

namespace plexomar {

namespace {

void ReadBusinessPrices(ItemContext& ctx) {
  const std::string& page = ctx.pageText;
  ItemRecord& record = ctx.record;
  const PriceRanges ranges = ReadPriceRanges(page);
  record.priceRanges = ranges.text;
  record.isSkuTradeSupported = ranges.fallback ? "1" : "0";
  const std::string pairs = ctx.attributePairs.empty() ? "，，" : ctx.attributePairs;
  record.productFeatureList = BuildProductFeatureList(pairs, ranges.text, page);
  record.skuArray = BuildSkuArray(page, record.productFeatureList);
  record.skuPics = BuildSkuPics(page, ctx.publishPageText);
}

// Downloads each sales-attribute picture into the image folder and lists it in
// the picture field, in page order.
void StoreSalesPictures(ItemContext& ctx) {
  const ImageStore store(ctx.imageFolder, ctx.format);
  const std::vector<SalesPicture> pictures = ReadSalesPictures(ctx.pageText);
  const int count = static_cast<int>(pictures.size());
  for (int j = 1; j <= count; ++j) {
    if (ctx.Stopped()) return;
    const SalesPicture& picture = pictures[static_cast<std::size_t>(j - 1)];
    ctx.Log(ProgressLog::SalesImageDownloading(ctx.thread, j, count));
    const std::string name = ImageStore::NewImageName(ctx.record.title, ctx.itemId);
    ctx.record.picture += ImageStore::SalesPictureEntry(name, picture.value);
    std::string bytes;
    if (ImageStore::IsWebAddress(picture.url)) {
      WebRequest request;
      request.url = picture.url;
      request.cancel = ctx.cancel;
      request.kind = RequestKind::Picture;
      bytes = HttpFetch(request);
      NoteGivenUpRequest(ctx, "销售属性图片");
    }
    // A failed download still leaves its (empty) file: the entry names it.
    SavePicture(ctx, store.SalesImagePath(name), bytes);
  }
  ctx.Log(ProgressLog::SalesImagesDone(ctx.thread, ctx.row, ctx.total));
}

void ReadTaobaoPrices(ItemContext& ctx) {
  ctx.skuEntries = ReadSkuMap(ctx.pageText);
  const SkuText sku = BuildSkuText(ctx.pageText, ctx.skuEntries);
  ctx.record.price = sku.price;
  ctx.record.skuProps = sku.text;
  StoreSalesPictures(ctx);
}

}  // namespace

void ReadPricesAndSkus(ItemContext& ctx) {
  if (ctx.format == PackageFormat::BusinessAssistant) {
    ReadBusinessPrices(ctx);
  } else {
    ReadTaobaoPrices(ctx);
  }
}

}  // namespace plexomar
