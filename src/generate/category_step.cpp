#include "generate/category_step.h"

#include "generate/category_props.h"
#include "generate/category_resolution.h"
#include "generate/category_table.h"
#include "web/cookie_jar.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/url_parts.h"

namespace plexomar {

namespace {

std::string FetchText(const std::string& url, const CancelToken* cancel) {
  WebRequest request;
  request.url = url;
  request.cancel = cancel;
  return PageText(HttpFetch(request));
}

void ResolveTaobaoCategory(ItemContext& ctx, const InstallSettings& install) {
  const std::string name = CategoryTable::Shared().Lookup(ctx.catid);
  std::string cid;
  for (const std::string& keyword : CategorySearchKeywords(ctx.record.title, name)) {
    if (ctx.Stopped()) break;
    cid = CidFromSearchAnswer(
        FetchText(CategorySearchUrl(install.categorySearch, keyword), ctx.cancel));
    if (!cid.empty()) break;
  }
  ctx.record.cid = cid;
}

void ResolveBusinessCategory(ItemContext& ctx, const InstallSettings& install) {
  ctx.record.cid = ctx.catid;
  WebRequest request;
  request.url = PublishPageUrl(install.offerPublish);
  request.method = 1;
  request.body = PublishRequestBody(install.publishCookieText, install.publishFormToken, ctx.catid);
  // The user's sign-in cookies, sent as the request's own (merge set), so the
  // store adds nothing besides. The store keeps site-wide cookies by host
  // name, so the host is what is asked for.
  request.cookies = BrowserCookies(SplitUrl(request.url).host);
  request.mergeCookies = true;
  request.extraHeaders = PublishRequestHeaders(install.offerPublish);
  request.cancel = ctx.cancel;
  // Without a category there is no form to ask for.
  ctx.publishPageText =
      ctx.Stopped() || ctx.catid.empty() ? std::string() : PageText(HttpFetch(request));

  ctx.attributePairs = BuildAttributePairs(
      ctx.pageText, ctx.publishPageText, [&ctx, &install](const std::string& pathValues) {
        if (ctx.Stopped()) return std::string();
        return FetchText(SpuLevelUrl(install.spuLevel, ctx.catid, pathValues), ctx.cancel);
      });
}

}  // namespace

void ResolveCategory(ItemContext& ctx) {
  const InstallSettings defaults;
  const InstallSettings& install = ctx.install ? *ctx.install : defaults;
  ctx.catid = ReadCatid(ctx.pageText);
  // The id goes into the package and into request addresses: a page that
  // gives anything but digits has no category we can use.
  if (!IsCategoryId(ctx.catid)) ctx.catid.clear();
  if (ctx.format == PackageFormat::BusinessAssistant) {
    ResolveBusinessCategory(ctx, install);
  } else {
    ResolveTaobaoCategory(ctx, install);
  }
}

}  // namespace plexomar
