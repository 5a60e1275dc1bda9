#include "generate/property_matching_step.h"

#include "model/program_folder.h"
#include "generate/category_props.h"
#include "generate/progress_log.h"
#include "generate/property_matcher.h"
#include "generate/request_outcome.h"
#include "web/http_client.h"

namespace plexomar {

namespace {

CategoryPropsSources SourcesOf(const ItemContext& ctx) {
  static const InstallSettings kDefaults;
  const InstallSettings& install = ctx.install ? *ctx.install : kDefaults;
  CategoryPropsSources sources;
  sources.optionsFolder = OptionsFolder();
  sources.openProps = install.openProps;
  sources.makerData = install.makerData;
  sources.makerDataKey = install.makerDataKey;
  sources.categoryService = install.categoryService;
  sources.latches = ctx.categoryLatches;
  sources.cancel = ctx.cancel;
  const CancelToken* cancel = ctx.cancel;
  sources.fetch = [cancel, &ctx](const std::string& url) {
    Request request = TimedRequest(url);  // GET, no cookies, the default time limit
    request.cancel = cancel;
    request.kind = RequestKind::PropertyList;
    RequestOutcome outcome = Fetch(request);
    NoteGivenUpRequest(ctx, "属性表", outcome.failure);
    return std::move(outcome.body);
  };
  sources.givenUp = [&ctx](const std::string& what, const std::string& why) {
    ctx.Log(ProgressLog::RequestGivenUp(ctx.thread, ctx.row, ctx.total, what, why));
  };
  return sources;
}

// The SKU axes of a current-layout page that its attributes do not name, as
// pairs: the matching then finds each one a sales property, as it does for
// the older pages, whose attribute sentence lists the axes too, instead of
// leaving the SKUs with raw value names.
std::string UnnamedAxisPairs(const ItemContext& ctx) {
  std::string pairs;
  if (!ctx.page.FromDataObject()) return pairs;
  const std::string text = ";" + ctx.attributeText;
  for (const PageSkuAxis& axis : ctx.page.axes) {
    if (axis.name.empty() || text.find(";" + axis.name + ":") != std::string::npos) continue;
    for (const PageAxisValue& value : axis.values)
      if (!value.name.empty()) pairs += axis.name + ":" + value.name + ";";
  }
  return pairs;
}

}  // namespace

void MatchItemProperties(ItemContext& ctx) {
  if (ctx.format != PackageFormat::TaobaoCsv) return;
  const CategoryPropsSources sources = SourcesOf(ctx);
  const PropsText list = LoadCategoryProps(ctx.record.cid, ctx.itemId, sources);
  const std::string& props = list->text;
  // Without the list every attribute gets a custom id; said once per category
  // (an empty cid has its own line from the category step).
  if (props.empty() && !ctx.record.cid.empty() && !ctx.Stopped() &&
      (!ctx.notices || ctx.notices->First("props " + ctx.record.cid)))
    ctx.Log(ProgressLog::PropsUnavailable(ctx.thread, ctx.record.cid));

  // A list that came but does not read is said once per category too: every
  // attribute of its items goes without a standard id.
  const PropertyCatalogue& catalogue = list->catalogue;
  if (!catalogue.Error().empty() && !ctx.Stopped() &&
      (!ctx.notices || ctx.notices->First("props unreadable " + ctx.record.cid)))
    ctx.Log(ProgressLog::PropsUnreadable(ctx.thread, ctx.record.cid, catalogue.Error()));

  MatchOptions options;
  options.liveSettings = [&ctx] { return ctx.host ? ctx.host->LiveSettings() : AppSettings{}; };
  PropertyMatch match =
      MatchProperties(ctx.attributeText + UnnamedAxisPairs(ctx), catalogue,
                      std::move(ctx.record.skuProps), std::move(ctx.record.picture), options);
  // Without a list every dimension goes, and the line above already says why.
  for (const auto& [name, property] : match.mappedSalesNames)
    ctx.Log(ProgressLog::SalesDimensionMapped(ctx.thread, ctx.row, ctx.total, name, property));
  if (!props.empty())
    for (const std::string& name : match.droppedSalesNames)
      ctx.Log(ProgressLog::SalesDimensionDropped(ctx.thread, ctx.row, ctx.total, name,
                                                 LikelySalesName(catalogue, name)));
  ItemRecord& record = ctx.record;
  record.cateProps = std::move(match.cateProps);
  record.skuProps = std::move(match.skuProps);
  record.picture = std::move(match.picture);
  record.inputPids = std::move(match.inputPids);
  record.inputValues = std::move(match.inputValues);
  record.propAlias = std::move(match.propAlias);
  record.input_custom_cpv = std::move(match.input_custom_cpv);
}

}  // namespace plexomar
