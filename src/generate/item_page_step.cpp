#include "generate/item_page_step.h"

#include <algorithm>
#include <utility>

#include "generate/failure_reason.h"
#include "generate/progress_log.h"
#include "web/cookie_jar.h"
#include "generate/request_outcome.h"
#include "pages/item_page_reader.h"
#include "pages/take_down_page.h"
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
      {"&amp;", " "},   {"amp;", ""},      {"&apos;", "'"},  {"&lt;", "<"},
      {"&gt;", ">"},    {"&middot;", "·"}, {"&rsquo;", "’"}, {"&mdash;", "—"},
      {"&lsquo;", "‘"}, {"&quot;", "\""},  {"&deg;", "°"},
  };
  std::string text(title);
  for (const auto& [find, replace] : kEntities) text = ReplaceAll(text, find, replace);
  return text;
}

std::string ItemTitle(std::string_view pageText) {
  return DecodeTitleEntities(OlderItemTitle(pageText));
}

std::string CurrentLayoutTitle(std::string_view title) {
  // The data object holds the title as text; its entities read as the older
  // page's do.
  return DecodeTitleEntities(title);
}

void FetchItemPage(ItemContext& ctx) {
  const std::string host = ctx.install ? ctx.install->itemDetail : InstallSettings{}.itemDetail;
  const std::string url = ItemDetailUrl(host, ctx.itemId);
  RequestOutcome answer;
  if (!url.empty()) {
    Request request = ScriptedRequest(url);
    // The program's cookies for the host: after the user passed the
    // verification check in the browser, its pass travels with the request.
    request.cookies = BrowserCookies(SplitUrl(url).host);
    request.cancel = ctx.cancel;
    answer = Fetch(request);
    NoteGivenUpRequest(ctx, "详情页", answer.failure);
  }
  const std::string pageText = PageText(answer.body, answer.contentType);
  answer.body.clear();
  answer.body.shrink_to_fit();
  ctx.Log(ProgressLog::PageFetched(ctx.thread, ctx.row, ctx.total));
  // The verification page first: whatever its status, the item is tried again.
  if (url.empty())
    ctx.failureReason = FailureReason::kBadItemId;
  else if (IsVerificationPage(pageText))
    ctx.blockedUrl = url;
  else if (std::string reason = FailureReason::OfRequest(answer.failure, answer.status);
           !reason.empty())
    ctx.failureReason = std::move(reason);
  if (ctx.Ended()) return;

  ctx.page = ReadItemPage(pageText, ctx.cancel);
  const ItemPage& page = ctx.page;
  if (page.layout == ItemPageLayout::None) {
    ctx.failureReason =
        IsTakeDownPage(pageText) ? FailureReason::kItemGone : FailureReason::kNoKnownLayout;
    return;
  }
  if (!page.OnSale()) {  // a copy of it would sell what the supplier no longer does
    ctx.failureReason = FailureReason::kItemGone;
    return;
  }
  for (const std::string& part : page.cutShort) NoteCutShort(ctx, part);
  if (page.Broken())  // the run logs the reason as the item's failure line
    ctx.failureReason = "页面数据无法读取（" + page.error + "）";
  else if (page.layout == ItemPageLayout::Older)
    ctx.record.title = DecodeTitleEntities(page.title);
  else
    ctx.record.title = CurrentLayoutTitle(page.title);
  if (ctx.format == PackageFormat::TaobaoCsv) ReadItemQuantity(ctx);
  ctx.record.num_id = ctx.itemId;
  ctx.record.outer_id = ctx.rules && ctx.rules->outerIdOffer ? ctx.itemId : std::string();
  ctx.record.item_weight.clear();
  ctx.record.picture.clear();
}

void ReadItemQuantity(ItemContext& ctx) {
  ctx.record.num = ctx.page.quantity;
}

}  // namespace plexomar
