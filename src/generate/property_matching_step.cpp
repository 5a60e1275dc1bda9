#include "generate/property_matching_step.h"

#include "app/program_folder.h"
#include "generate/category_props.h"
#include "generate/property_matcher.h"

namespace plexomar {

void MatchItemProperties(ItemContext& ctx) {
  if (ctx.format != PackageFormat::TaobaoCsv) return;
  static const InstallSettings kDefaults;
  const InstallSettings& install = ctx.install ? *ctx.install : kDefaults;
  const CategoryPropsSources sources =
      SourcesFromInstall(install, OptionsFolder(), ctx.optionsLock, ctx.cancel);
  const std::string props = LoadCategoryProps(ctx.record.cid, ctx.itemId, sources);

  MatchOptions options;
  options.liveSettings = [&ctx] { return ctx.host ? ctx.host->LiveSettings() : AppSettings{}; };
  PropertyMatch match = MatchProperties(ctx.attributeText, props, std::move(ctx.record.skuProps),
                                        std::move(ctx.record.picture), options);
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
