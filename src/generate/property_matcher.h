#pragma once
// Turns the item's attribute pairs ("name:value;") into the target
// marketplace's property and value ids by looking them up in the category's
// property catalogue. The sales-attribute values in skuProps and picture are
// rewritten on the way.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/app_settings.h"
#include "pages/property_list.h"

namespace plexomar {

/// What the matching gives for one item.
struct PropertyMatch {
  std::string cateProps;  // ";pid:vid;pid:vid;..." — the rewritten attribute text
  std::string skuProps;
  std::string picture;
  std::string inputPids;
  std::string inputValues;
  std::string propAlias;
  std::string input_custom_cpv;
  std::string brand;  // value of the brand property 20000, used by model entries
  /// Names of attributes whose SKU values left skuProps because no sales
  /// property matched them (the SKUs lost that dimension), first-seen order.
  std::vector<std::string> droppedSalesNames;
  /// Attributes whose SKU values had no property of their own and went to a
  /// free sales property of the list as custom values: (name, property name).
  std::vector<std::pair<std::string, std::string>> mappedSalesNames;
};

struct MatchOptions {
  /// The settings as they are right now: the mapping text and the sales
  /// conversion switch are read each time they are consulted. Empty: defaults.
  std::function<AppSettings()> liveSettings;
  /// A fresh custom id. Empty: a random one from kCustomIdFirst..kCustomIdLast.
  std::function<std::string()> customId;
};

inline constexpr long kCustomIdFirst = 99900000;
inline constexpr long kCustomIdLast = 99999999;
inline constexpr std::string_view kFreeTextValueId = "573570674";

/// Matches every pair of attributeText against the catalogue (see PropertyMatch).
PropertyMatch MatchProperties(std::string_view attributeText, const PropertyCatalogue& catalogue,
                              std::string skuProps, std::string picture,
                              const MatchOptions& options = {});
/// The same against a property list's text, read for the call.
PropertyMatch MatchProperties(std::string_view attributeText, std::string_view props,
                              std::string skuProps, std::string picture,
                              const MatchOptions& options = {});

/// The mapped name of text in the mapping lines ("name==mapped\r\n"...): the
/// rest of the first line that begins with text + "=="; an empty rest maps
/// text to itself. Nothing when no line maps it.
std::optional<std::string> MappedName(std::string_view mapping, std::string_view text);

/// Whether name is declared a sales property of the list, and of which kind.
struct SalesKind {
  bool nonColour = false;
  bool colour = false;
};
/// pid is the property id found for the pair (one of the declarations counts
/// only when it is known).
SalesKind SalesPropertyKind(const PropertyCatalogue& catalogue, std::string_view name,
                            std::string_view pid);

/// The sales property of the list whose name is closest to name (one holds
/// the other, as 颜色 and 颜色分类); "" when none is.
std::string LikelySalesName(const PropertyCatalogue& catalogue, std::string_view name);

/// SKUs told apart by nothing once a dimension was dropped merge into one
/// (stock summed, the lowest price); SKUs left without any property go.
std::string MergeIndistinguishableSkus(std::string_view skuProps);

/// A random custom id as decimal text.
std::string RandomCustomId();

}  // namespace plexomar
