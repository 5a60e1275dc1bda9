#include "generate/item_page_step.h"

#include <algorithm>
#include <utility>

#include "generate/failure_reason.h"
#include "generate/progress_log.h"
#include "web/cookie_jar.h"
#include "generate/request_outcome.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/text_utils.h"
#include "web/url_parts.h"
#include "web/verification_page.h"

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

std::string CurrentLayoutTitle(std::string_view title) {
  // The data object holds the title as text: a quote in it is a real one.
  return DecodeTitleEntities(ReplaceAll(title, "\"", "&quot;"));
}

namespace {

// A page without the older title marker: the title of its data object, or
// the item fails when that object is there but cannot be read.
void ReadCurrentTitle(ItemContext& ctx) {
  const CurrentItemPage& page = ctx.currentPage;
  if (page.Usable()) {
    ctx.record.title = CurrentLayoutTitle(page.title);
    if (ctx.categoryName.empty()) ctx.categoryName = page.categoryName;
  } else if (page.Broken()) {
    // The run logs the reason as the item's failure line.
    ctx.failureReason = "页面数据无法读取（" + page.error + "）";
  }
}

}  // namespace

void FetchItemPage(ItemContext& ctx) {
  std::string bytes;
  std::string contentType;
  const std::string host = ctx.install ? ctx.install->itemDetail : InstallSettings{}.itemDetail;
  const std::string url = ItemDetailUrl(host, ctx.itemId);
  ComRequest request;
  if (!url.empty()) {
    request.url = url;
    // The program's cookies for the host: after the user passed the
    // verification check in the browser, its pass travels with the request.
    request.cookies = BrowserCookies(SplitUrl(url).host);
    request.method = 0;
    request.timeoutSeconds = 0;
    request.cancel = ctx.cancel;
    bytes = ComHttpFetch(request);
    contentType = ResponseContentType(request.responseHeaders);
    NoteGivenUpRequest(ctx, "详情页");
  }
  ctx.pageText = PageText(bytes, contentType);
  bytes.clear();
  bytes.shrink_to_fit();
  ctx.Log(ProgressLog::PageFetched(ctx.thread, ctx.row, ctx.total));
  // The verification page first: whatever its status, the item is tried again.
  if (url.empty())
    ctx.failureReason = FailureReason::kBadItemId;
  else if (IsVerificationPage(ctx.pageText))
    ctx.blockedUrl = url;
  else if (std::string reason = FailureReason::OfRequest(request.failure, request.status);
           !reason.empty())
    ctx.failureReason = std::move(reason);
  else if (!FailureReason::HasKnownItemLayout(ctx.pageText))
    ctx.failureReason = FailureReason::kNoKnownLayout;
  if (ctx.Ended()) return;

  ctx.currentPage = ReadCurrentItemPage(ctx.pageText);
  ctx.record.title = ItemTitle(ctx.pageText);
  if (ctx.record.title.empty()) ReadCurrentTitle(ctx);
  if (ctx.format == PackageFormat::TaobaoCsv) ReadItemQuantity(ctx);
  ctx.record.num_id = ctx.itemId;
  ctx.record.item_weight.clear();
  ctx.record.picture.clear();
}

void ReadItemQuantity(ItemContext& ctx) {
  ctx.record.num = ItemQuantity(ctx.pageText);
  if (ctx.record.num.empty() && ctx.currentPage.Usable()) ctx.record.num = ctx.currentPage.quantity;
}

}  // namespace plexomar
