#include "generate/sku_step.h"

#include "generate/image_store.h"
#include "generate/picture_downloads.h"
#include "generate/progress_log.h"
#include "generate/sku_extract.h"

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
  ItemPictures downloads(ctx);
  for (int j = 1; j <= count; ++j) {
    const SalesPicture& picture = pictures[static_cast<std::size_t>(j - 1)];
    const std::string name = ImageStore::NewImageName(ctx.record.title, ctx.itemId);
    ctx.record.picture += ImageStore::SalesPictureEntry(name, picture.value);
    PictureDownloads::Request request;
    request.route = PictureRoute::Page;
    request.url = picture.url;
    if (!ImageStore::IsWebAddress(request.url))
      request.direct = [](const std::string&, const CancelToken*) { return std::string(); };
    request.starting = [&ctx, j, count] {
      ctx.Log(ProgressLog::SalesImageDownloading(ctx.thread, j, count));
    };
    // A failed download still leaves its (empty) file: the entry names it.
    request.done = [&downloads, url = picture.url,
                    file = store.SalesImagePath(name)](std::string bytes) {
      if (ImageStore::WriteImageFile(file, bytes)) downloads->Stored(url, file, bytes);
    };
    downloads->Fetch(std::move(request));
  }
  if (!downloads->Wait(ctx)) return;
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
