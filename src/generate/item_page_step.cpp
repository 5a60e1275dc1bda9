#include "generate/item_page_step.h"

#include <algorithm>
#include <utility>

#include "generate/progress_log.h"
#include "generate/request_outcome.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/text_utils.h"

namespace plexomar {

std::string ItemDetailUrl(std::string_view detailHost, std::string_view itemId) {
  if (itemId.empty() ||
      !std::all_of(itemId.begin(), itemId.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  std::string url(detailHost);
  url += "/offer/";
  url += itemId;
  url += ".html?spm=0.0.0.0.G2RPwY&sk=consign";
  return url;
}

std::string DecodeTitleEntities(std::string_view title) {
  // The order matters: "&amp;" first, then the remains of a doubly encoded
  // ampersand, so "&amp;amp;" also reads as one space.
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", " "},   {"amp;", ""},       {"&apos;", "'"},  {"&lt;", "<"},
      {"&gt;", ">"},    {"&middot;", "·"},  {"&rsquo;", "’"}, {"&mdash;", "—"},
      {"&lsquo;", "‘"}, {"&quot;", "\"\""}, {"&deg;", "°"},
  };
  std::string text(title);
  for (const auto& [find, replace] : kEntities) text = ReplaceAll(text, find, replace);
  return text;
}

std::string ItemTitle(std::string_view pageText) {
  return DecodeTitleEntities(TextBetween(pageText, "。这是", "的详细页面。"));
}

std::string ItemQuantity(std::string_view pageText) {
  return TextBetween(pageText, "max#引号:#引号", "#引号");
}

void FetchItemPage(ItemContext& ctx) {
  std::string bytes;
  const std::string host = ctx.install ? ctx.install->itemDetail : InstallSettings{}.itemDetail;
  const std::string url = ItemDetailUrl(host, ctx.itemId);
  if (!url.empty()) {
    ComRequest request;
    request.url = url;
    request.method = 0;
    request.timeoutSeconds = 0;
    request.cancel = ctx.cancel;
    bytes = ComHttpFetch(request);
    NoteGivenUpRequest(ctx, "详情页");
  }
  ctx.pageText = PageText(bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  ctx.Log(ProgressLog::PageFetched(ctx.thread, ctx.row, ctx.total));

  ctx.record.title = ItemTitle(ctx.pageText);
  if (ctx.format == PackageFormat::TaobaoCsv) ReadItemQuantity(ctx);
  ctx.record.num_id = ctx.itemId;
  ctx.record.item_weight.clear();
  ctx.record.picture.clear();
}

void ReadItemQuantity(ItemContext& ctx) { ctx.record.num = ItemQuantity(ctx.pageText); }

}  // namespace plexomar
