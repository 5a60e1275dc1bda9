#pragma once
// Turns the item's attribute pairs ("name:value;") into the target
// marketplace's property and value ids by searching the category's property
// list (JSON text whose keys stand in the service's fixed order). The
// sales-attribute values in skuProps and picture are rewritten on the way.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/app_settings.h"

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

/// The sales properties a list declares, in list order.
struct SalesDeclarations {
  struct Entry {
    bool colour = false, input = false, must = false;
    std::size_t nameAt = 0;  // offset of the declared name in the list
  };
  std::vector<Entry> entries;
};

/// Where in a property list the keys that the lookups open with stand (case
/// ignored). Built once per list and shared by every item matched against it:
/// a lookup then tries its pattern only where its opening stands.
class PropsIndex {
 public:
  explicit PropsIndex(std::string_view props);
  /// Places of key, one of the lookups' keys, where the text after it may
  /// begin with next (case ignored); empty for any other key.
  const std::vector<std::size_t>& Places(std::string_view key, std::string_view next) const;
  /// False when the list holds a character that Unicode case-blind matching
  /// pairs with an ASCII letter (the Kelvin sign, the long s): an ASCII
  /// comparison could then miss a match, and every lookup scans the list.
  bool AsciiFoldingHolds() const { return asciiFoldingHolds_; }
  /// FindSalesDeclarations of the list, found once for every item of it.
  const SalesDeclarations& Sales() const { return sales_; }

 private:
  struct KeyPlaces {
    std::vector<std::size_t> all;
    // By the first four bytes after the key, folded: a lookup looks only at
    // the places of its own name or value.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> byHead;
  };
  std::vector<KeyPlaces> places_;
  bool asciiFoldingHolds_ = true;
  SalesDeclarations sales_;
};

struct MatchOptions {
  /// The settings as they are right now: the mapping text and the sales
  /// conversion switch are read each time they are consulted. Empty: defaults.
  std::function<AppSettings()> liveSettings;
  /// A fresh custom id. Empty: a random one from kCustomIdFirst..kCustomIdLast.
  std::function<std::string()> customId;
  /// The index of props, when the caller keeps one; else one is built for the call.
  const PropsIndex* index = nullptr;
};

inline constexpr long kCustomIdFirst = 99900000;
inline constexpr long kCustomIdLast = 99999999;
inline constexpr std::string_view kFreeTextValueId = "573570674";

/// Matches every pair of attributeText against props (see PropertyMatch).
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
/// The sales-property declarations of a list (PropsIndex keeps them per list).
SalesDeclarations FindSalesDeclarations(std::string_view props);
/// pid is the property id found for the pair (one of the declarations counts
/// only when it is known).
SalesKind SalesPropertyKind(const SalesDeclarations& declarations, std::string_view props,
                            std::string_view name, std::string_view pid);
SalesKind SalesPropertyKind(std::string_view props, std::string_view name, std::string_view pid);

/// The sales property of the list whose name is closest to name (one holds
/// the other, as 颜色 and 颜色分类); "" when none is.
std::string LikelySalesName(std::string_view props, std::string_view name);

/// SKUs told apart by nothing once a dimension was dropped merge into one
/// (stock summed, the lowest price); SKUs left without any property go.
std::string MergeIndistinguishableSkus(std::string_view skuProps);

/// A random custom id as decimal text.
std::string RandomCustomId();

}  // namespace plexomar
