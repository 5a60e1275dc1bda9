#include "generate/category_step.h"

#include <optional>

#include "generate/attribute_text.h"
#include "generate/category_props.h"
#include "generate/category_resolution.h"
#include "generate/category_table.h"
#include "generate/progress_log.h"
#include "generate/request_outcome.h"
#include "web/cookie_jar.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/url_parts.h"
#include "web/verification_page.h"

namespace plexomar {

namespace {

Request PageRequestTo(const std::string& url, const CancelToken* cancel) {
  Request request = PageRequest(url);
  request.cancel = cancel;
  return request;
}

// An answer's text, or why there is none to use.
struct AnswerText {
  std::string text;
  std::string problem;  // "" when the text can be used
};

AnswerText FetchText(const Request& request) {
  const RequestOutcome answer = Fetch(request);
  AnswerText got{PageText(answer.body, answer.contentType), {}};
  got.problem = AnswerProblem(answer, got.text);
  return got;
}

// The text of a request that asks the same whichever item makes it (the
// request names only what `key` names): the run asks for it once. An answer
// that failed, was empty or was the verification page is not kept.
AnswerText OncePerRun(ItemContext& ctx, const std::string& key, const Request& request) {
  if (ctx.runAnswers)
    if (std::optional<std::string> known = ctx.runAnswers->Find(key))
      return {std::move(*known), {}};
  AnswerText got = FetchText(request);
  if (ctx.runAnswers && got.problem.empty()) ctx.runAnswers->Keep(key, got.text);
  return got;
}

void ResolveTaobaoCategory(ItemContext& ctx, const InstallSettings& install) {
  const CategoryName chosen =
      ChooseCategoryName(CategoryTable::Shared().Lookup(ctx.catid), ctx.categoryName);
  const std::string& name = chosen.name;
  switch (chosen.source) {
    case CategoryNameSource::Table:
      ctx.Log(ProgressLog::CategoryNameFromTable(ctx.thread, ctx.row, ctx.total, name));
      break;
    case CategoryNameSource::Page:
      ctx.Log(ProgressLog::CategoryNameFromPage(ctx.thread, ctx.row, ctx.total, name));
      break;
    case CategoryNameSource::None:
      ctx.Log(ProgressLog::CategoryNameMissing(ctx.thread, ctx.row, ctx.total));
      break;
  }
  std::string cid, problem;
  for (const std::string& keyword : CategorySearchKeywords(ctx.record.title, name)) {
    if (ctx.Stopped()) break;
    const AnswerText answer =
        FetchText(PageRequestTo(CategorySearchUrl(install.categorySearch, keyword), ctx.cancel));
    if (!answer.problem.empty()) problem = answer.problem;
    cid = CidFromSearchAnswer(answer.text);
    if (!cid.empty()) break;
  }
  ctx.record.cid = cid;
  if (!cid.empty() || ctx.Stopped()) return;
  // The item is still written; the listing tool will ask for its category.
  // A search that failed is no "no category": it says why.
  if (!problem.empty()) NoteFailedRequest(ctx, "淘宝类目查询", problem);
  ctx.Log(ProgressLog::NoTaobaoCategory(ctx.thread, ctx.row, ctx.total));
}

void ResolveBusinessCategory(ItemContext& ctx, const InstallSettings& install) {
  ctx.record.cid = ctx.catid;
  Request request = PageRequest(PublishPageUrl(install.offerPublish));
  request.method = Method::Post;
  request.body = PublishRequestBody(install.publishCookieText, install.publishFormToken, ctx.catid);
  // The user's sign-in cookies, sent as the request's own without the store,
  // so the store adds nothing besides. The store keeps site-wide cookies by host
  // name, so the host is what is asked for.
  request.cookies = BrowserCookies(SplitUrl(request.url).host);
  request.useCookieStore = false;
  request.headers = PublishRequestHeaders(install.offerPublish);
  request.cancel = ctx.cancel;
  // Without a category there is no form to ask for; the form is the
  // category's, the same for each of its items.
  if (!ctx.Stopped() && !ctx.catid.empty()) {
    const AnswerText form = OncePerRun(ctx, "publish form " + ctx.catid, request);
    if (!form.problem.empty() && !ctx.Stopped()) NoteFailedRequest(ctx, "发布页面", form.problem);
    ctx.publishForm.page = ReadPublishPage(form.text);
  }
  // A current-layout page names its attributes' ids itself.
  if (ctx.page.FromDataObject()) ctx.publishForm.others = CurrentAttributeIds(ctx.page);

  ctx.attributePairs = BuildAttributePairsFromSentence(
      ItemAttributeSentence(ctx), ctx.publishForm, [&ctx, &install](const std::string& pathValues) {
        if (ctx.Stopped()) return std::string();
        // The level below a value is the same for every item that has it.
        const Request level =
            PageRequestTo(SpuLevelUrl(install.spuLevel, ctx.catid, pathValues), ctx.cancel);
        AnswerText answer = OncePerRun(ctx, level.url, level);
        if (!answer.problem.empty() && !ctx.Stopped())
          NoteFailedRequest(ctx, "SPU层级", answer.problem);
        return std::move(answer.text);
      });
}

}  // namespace

std::vector<FormAttribute> CurrentAttributeIds(const ItemPage& page) {
  std::vector<FormAttribute> attributes;
  for (const PageAttribute& a : page.attributes) {
    if (a.fid.empty() || a.fid.find_first_not_of("0123456789") != std::string::npos) continue;
    attributes.push_back({a.fid, a.name, {}, {}});
  }
  return attributes;
}

void ResolveCategory(ItemContext& ctx) {
  const InstallSettings defaults;
  const InstallSettings& install = ctx.install ? *ctx.install : defaults;
  ctx.catid = ctx.page.categoryId;
  // The id goes into the package and into request addresses: a page that
  // gives anything but digits has no category we can use.
  if (!IsCategoryId(ctx.catid)) ctx.catid.clear();
  if (ctx.categoryName.empty()) ctx.categoryName = ctx.page.categoryName;
  if (ctx.format == PackageFormat::BusinessAssistant) {
    ResolveBusinessCategory(ctx, install);
  } else {
    ResolveTaobaoCategory(ctx, install);
  }
}

}  // namespace plexomar
