#include "generate/sku_step.h"

#include <algorithm>

#include "generate/image_store.h"
#include "generate/package_writer.h"
#include "generate/picture_downloads.h"
#include "generate/progress_log.h"
#include "generate/request_outcome.h"
#include "pages/sku_extract.h"
#include "web/http_client.h"
#include "web/text_utils.h"

namespace plexomar {

namespace {

// Every value a SKU names must be among the item's attributes: a listing
// tool drops a SKU whose value its attribute list lacks. So each sales axis
// of the page (under the id the page gives it) is listed with all its
// values, added to its attribute where that lists fewer; the SKU values then
// look their ids up in that one list.
void ListSalesAxes(const ItemPage& page, ItemRecord& record) {
  for (const PageSkuAxis& axis : page.axes) {
    if (axis.fid.empty() || axis.values.empty()) continue;
    auto listed = std::find_if(record.attributes.begin(), record.attributes.end(),
                               [&](const AttributePair& a) { return a.id == axis.fid; });
    if (listed == record.attributes.end())
      listed = record.attributes.insert(record.attributes.end(), AttributePair{axis.fid, {}});
    for (const PageAxisValue& value : axis.values) {
      const bool among =
          ("|" + listed->value + "|").find("|" + value.name + "|") != std::string::npos;
      if (among) continue;
      listed->value += (listed->value.empty() ? "" : "|") + value.name;
    }
  }
}

// The SKU picture list under the first pictured axis of a current-layout page.
std::string CurrentSkuPics(const ItemPage& page, const PublishForm& form) {
  std::vector<SalesPicture> pictures;
  const PageSkuAxis* pictured = nullptr;
  for (const PageSkuAxis& axis : page.axes) {
    for (const PageAxisValue& value : axis.values) {
      if (value.imageUrl.empty()) continue;
      if (!pictured) pictured = &axis;
      pictures.push_back({PicturePath(value.imageUrl), value.name});
    }
  }
  return pictured ? BuildSkuPics(pictures, pictured->name, form, pictured->fid) : std::string();
}

void ReadBusinessPrices(ItemContext& ctx) {
  const ItemPage& page = ctx.page;
  ItemRecord& record = ctx.record;
  record.priceRanges = page.priceRanges;
  // Range-priced items are not traded by SKU.
  record.isSkuTradeSupported = page.rangePriced ? "0" : "1";
  record.attributes = ctx.attributePairs;
  record.unit = page.unit;
  record.listedPrice = page.listedPrice;
  ListSalesAxes(page, record);
  const std::vector<AttributePair> lookup = ProductFeatures(record);
  if (page.FromDataObject()) {
    record.skuArray = BuildSkuArray(page.skus, lookup);
    record.skuPics = CurrentSkuPics(page, ctx.publishForm);
  } else {
    // The older page's own SKU map and picture matches, rewritten as they stand.
    record.skuArray = BuildSkuArrayFromMap(page.older.skuMap, lookup);
    record.skuPics =
        BuildSkuPics(page.older.skuPictures, page.older.skuPictureProp, ctx.publishForm, {});
  }
}

// Downloads each sales-attribute picture into the image folder and lists it in
// the picture field, in page order.
void StoreSalesPictures(ItemContext& ctx, const std::vector<SalesPicture>& pictures) {
  const ImageStore store(ctx.imageFolder, ctx.format);
  const int count = static_cast<int>(pictures.size());
  ItemPictures downloads(ctx);
  // The name of each picture once it is on disk: a failed one is left out of
  // the field rather than naming a file that is not there.
  std::vector<std::string> stored(pictures.size());
  for (int j = 1; j <= count; ++j) {
    const SalesPicture& picture = pictures[static_cast<std::size_t>(j - 1)];
    const std::string name = ImageStore::NewImageName(ctx.record.title, ctx.itemId);
    PictureDownloads::Request request = PictureRequest(Client::Page, picture.url);
    request.starting = [&ctx, j, count] {
      ctx.Log(ProgressLog::SalesImageDownloading(ctx.thread, j, count));
    };
    request.done = [&ctx, &downloads, &stored, j, name, url = request.url,
                    file = store.SalesImagePath(name)](std::string bytes, RequestFailure failure) {
      NoteGivenUpRequest(ctx, "销售属性图片", failure);
      downloads->Prepare(std::move(bytes), PictureUse::Other,
                         [=, &ctx, &downloads, &stored](ReadyPicture ready) {
                           if (!SavePicture(ctx, file, ready)) return;
                           downloads->Stored(url, file, ready.bytes);
                           stored[static_cast<std::size_t>(j - 1)] = name;
                         });
    };
    downloads->Fetch(std::move(request));
  }
  if (!downloads->Wait(ctx)) return;
  for (std::size_t i = 0; i < pictures.size(); ++i)
    if (!stored[i].empty())
      ctx.record.picture += ImageStore::SalesPictureEntry(stored[i], pictures[i].value);
  ctx.Log(ProgressLog::SalesImagesDone(ctx.thread, ctx.row, ctx.total));
}

void ReadTaobaoPrices(ItemContext& ctx) {
  const SkuText sku = BuildSkuTextFrom(ctx.page.referencePrice, ctx.page.skus);
  ctx.record.price = sku.price;
  ctx.record.skuProps = sku.text;
  StoreSalesPictures(ctx, ctx.page.salesPictures);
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
