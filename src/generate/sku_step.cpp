#include "generate/sku_step.h"

#include "generate/image_store.h"
#include "generate/picture_downloads.h"
#include "generate/progress_log.h"
#include "generate/request_outcome.h"
#include "pages/sku_extract.h"
#include "web/http_client.h"
#include "web/text_utils.h"

namespace plexomar {

namespace {

// Current-layout pages: their SKUs and prices come from the data object when
// the page holds no SKU map of the older kind.
bool ReadsCurrentLayout(const ItemContext& ctx) {
  return ctx.currentPage.Usable() && ReadSkuMap(ctx.pageText).empty();
}

std::vector<SkuMapEntry> CurrentSkuEntries(const CurrentItemPage& page) {
  std::vector<SkuMapEntry> entries;
  entries.reserve(page.skus.size());
  for (const PageSku& sku : page.skus)
    entries.push_back({sku.first, sku.second, sku.twoValues, sku.stock, sku.price});
  return entries;
}

std::vector<SalesPicture> CurrentSalesPictures(const CurrentItemPage& page) {
  std::vector<SalesPicture> pictures;
  for (const PageSkuAxis& axis : page.axes)
    for (const PageAxisValue& value : axis.values)
      if (!value.imageUrl.empty()) pictures.push_back({value.imageUrl, value.name});
  return pictures;
}

std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The SKUs written the way the older pages' SKU map writes them, so the
// package's SKU array is built by the same rewriting.
std::string CurrentSkuMapText(const CurrentItemPage& page) {
  std::string map;
  for (const PageSku& sku : page.skus) {
    if (!map.empty()) map += ',';
    map += JsonQuoted(sku.twoValues ? sku.first + "&gt;" + sku.second : sku.first);
    map += ":{\"specId\":" + JsonQuoted(sku.specId) + ",\"price\":" + JsonQuoted(sku.price) +
           ",\"canBookCount\":" + (sku.stock.empty() ? std::string("0") : sku.stock);
    if (!sku.skuId.empty()) map += ",\"skuId\":" + sku.skuId;
    map += '}';
  }
  return map;
}

void ReadCurrentBusinessPrices(ItemContext& ctx) {
  const CurrentItemPage& page = ctx.currentPage;
  ItemRecord& record = ctx.record;
  record.priceRanges = page.PriceRangesText();
  // Prices by SKU, as the older pages' single-price fallback says.
  record.isSkuTradeSupported = page.rangePriced ? "0" : "1";
  const std::string pairs = ctx.attributePairs.empty() ? "，，" : ctx.attributePairs;
  record.productFeatureList =
      BuildProductFeatureList(pairs, record.priceRanges, page.unit, page.ItemPrice());
  // The SKU values find their attribute ids among the product's attributes;
  // axes that are not among them still have the id the page gives them.
  std::string lookup = record.productFeatureList;
  for (const PageSkuAxis& axis : page.axes) {
    if (axis.fid.empty() || lookup.find("\"\"" + axis.fid + "\"\":") != std::string::npos) continue;
    lookup += ",\"\"" + axis.fid + "\"\":\"\"";
    for (std::size_t i = 0; i < axis.values.size(); ++i)
      lookup += (i ? "|" : "") + axis.values[i].name;
    lookup += "\"\"";
  }
  record.skuArray = page.skus.empty() ? BuildSkuArrayFromMap("}", lookup)
                                      : BuildSkuArrayFromMap(CurrentSkuMapText(page), lookup);
  std::vector<SalesPicture> pictures;
  const PageSkuAxis* pictured = nullptr;
  for (const PageSkuAxis& axis : page.axes) {
    for (const PageAxisValue& value : axis.values) {
      if (value.imageUrl.empty()) continue;
      if (!pictured) pictured = &axis;
      const std::size_t img = value.imageUrl.find("img");
      pictures.push_back(
          {img == std::string::npos ? value.imageUrl : value.imageUrl.substr(img), value.name});
    }
  }
  record.skuPics = pictured ? BuildSkuPics(pictures, RegexEscape(pictured->name),
                                           ctx.publishPageText, pictured->fid)
                            : std::string();
}

void ReadBusinessPrices(ItemContext& ctx) {
  if (ReadsCurrentLayout(ctx)) return ReadCurrentBusinessPrices(ctx);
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
void StoreSalesPictures(ItemContext& ctx, const std::vector<SalesPicture>& pictures) {
  const ImageStore store(ctx.imageFolder, ctx.format);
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
    request.done = [&ctx, &downloads, url = picture.url,
                    file = store.SalesImagePath(name)](std::string bytes) {
      NoteGivenUpRequest(ctx, "销售属性图片");
      if (SavePicture(ctx, file, bytes)) downloads->Stored(url, file, bytes);
    };
    downloads->Fetch(std::move(request));
  }
  if (!downloads->Wait(ctx)) return;
  ctx.Log(ProgressLog::SalesImagesDone(ctx.thread, ctx.row, ctx.total));
}

void ReadTaobaoPrices(ItemContext& ctx) {
  ctx.skuEntries = ReadSkuMap(ctx.pageText);
  if (ctx.skuEntries.empty() && ctx.currentPage.Usable()) {
    ctx.skuEntries = CurrentSkuEntries(ctx.currentPage);
    ctx.skuReferencePrice = ctx.currentPage.ItemPrice();
    const SkuText sku = BuildSkuTextFrom(ctx.skuReferencePrice, ctx.skuEntries);
    ctx.record.price = sku.price;
    ctx.record.skuProps = sku.text;
    StoreSalesPictures(ctx, CurrentSalesPictures(ctx.currentPage));
    return;
  }
  ctx.skuReferencePrice = ReadReferencePrice(ctx.pageText);
  const SkuText sku = BuildSkuTextFrom(ctx.skuReferencePrice, ctx.skuEntries);
  ctx.record.price = sku.price;
  ctx.record.skuProps = sku.text;
  StoreSalesPictures(ctx, ReadSalesPictures(ctx.pageText));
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
