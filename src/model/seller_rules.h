#pragma once
// The seller's own rules for a run: a price formula, title clean-up, filters
// that skip items, and stock limits. Kept in options.ini under [RULES], one
// key per rule, so the window and the command line apply the same rules.
// Every rule is off while its key is empty, missing or unreadable, and rules
// that are all off leave every package exactly as it was without them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plexomar {

/// How the formula's result is rounded; every rounding goes up.
enum class PriceRounding {
  None,         // two decimals
  Tenth,        // "0.1"
  Yuan,         // "1"
  EndNine,      // ".9":  51.5 -> 51.90
  EndNineNine,  // ".99": 51.5 -> 51.99
  NineYuan,     // "9":   51.5 -> 59.00
};

/// What a listing holds: a price from 0.01 to this many yuan, a stock (per
/// SKU and in total) from 0 to kMaxRuleStock. Rules are bounded by them.
inline constexpr double kMaxRulePrice = 9999999.99;
inline constexpr long long kMaxRuleStock = 999999;
/// The largest price multiplier and floor factor a rule takes.
inline constexpr double kMaxRuleFactor = 1000;

struct SellerRules {
  // Price formula: new = old × multiply + add, rounded, never below old × floor.
  std::optional<double> priceMultiply;
  std::optional<double> priceAdd;
  PriceRounding priceRound = PriceRounding::None;
  std::optional<double> priceFloor;  // the formula takes 1 when it is off

  // Title rules, in this order: remove, replace, prefix/suffix, squeeze, cut.
  std::vector<std::string> titleRemove;
  std::vector<std::pair<std::string, std::string>> titleReplace;  // old, new
  std::string titlePrefix;
  std::string titleSuffix;
  bool titleCut = false;  // to 60 GBK bytes

  // Filters on the marketplace's own values, before the formula.
  std::optional<double> filterPriceMin;
  std::optional<double> filterPriceMax;
  std::optional<long long> filterStockMin;
  std::vector<std::string> filterWords;
  bool skipZeroStockSkus = false;

  // Stock listed per SKU.
  std::optional<long long> stockCap;
  std::optional<long long> stockFixed;

  // The listing names its source: the CSV package's merchant code (outer_id)
  // is the 1688 offer id. The other package has no field for it.
  bool outerIdOffer = false;

  /// One message per rule whose value lay outside its range (naming the
  /// key); such a rule is off, and a run does not start while any is here.
  std::vector<std::string> refused;

  bool PriceFormulaOn() const {
    return priceMultiply || priceAdd || priceRound != PriceRounding::None || priceFloor;
  }
  bool TitleRulesOn() const {
    return !titleRemove.empty() || !titleReplace.empty() || !titlePrefix.empty() ||
           !titleSuffix.empty() || titleCut;
  }
  bool StockRulesOn() const { return stockCap || stockFixed; }
  bool FiltersOn() const {
    return filterPriceMin || filterPriceMax || filterStockMin || !filterWords.empty();
  }
  bool AnyOn() const {
    return PriceFormulaOn() || TitleRulesOn() || StockRulesOn() || FiltersOn() || skipZeroStockSkus;
  }
};

/// The section of options.ini that holds the rules.
inline constexpr std::string_view kRulesSection = "RULES";

/// The keys of [RULES], in the order the settings page shows and saves them.
inline constexpr std::array<std::string_view, 17> kSellerRuleKeys = {
    "price_multiply",   "price_add",
    "price_round",      "price_floor",
    "title_remove",     "title_replace",
    "title_prefix",     "title_suffix",
    "title_cut",        "filter_price_min",
    "filter_price_max", "filter_stock_min",
    "filter_words",     "skip_zero_stock_skus",
    "stock_cap",        "stock_fixed",
    "outer_id",
};

/// Words the listing site refuses in titles (absolute claims of the
/// advertising law), "|"-separated: offered to the user, never applied unasked.
inline constexpr std::string_view kAdvertisingLawWords =
    "最|最佳|最好|最优|最高|最低|最新|最强|第一|唯一|首个|首选|顶级|极品|极致|国家级|世界级|"
    "全网第一|全国第一|销量第一|独家|王牌|绝对|万能|100%";

/// The rules read from key texts as options.ini stores them (key, text); a
/// missing key, an empty text or an unreadable value leaves its rule off, a
/// number outside its range (prices 0–9,999,999.99, stock 0–999,999, the
/// multiplier 0.01–1000, the floor 0–1000) leaves it off and is named in
/// SellerRules::refused.
SellerRules SellerRulesFromValues(const std::vector<std::pair<std::string, std::string>>& values);
/// The key texts of the rules, one per key of kSellerRuleKeys in its order
/// ("" for a rule that is off).
std::vector<std::pair<std::string, std::string>> SellerRulesValues(const SellerRules& rules);

/// One line per rule in force, for the start of a run; empty when all are off.
std::vector<std::string> DescribeSellerRules(const SellerRules& rules);

/// A number as the rules write it: shortest decimal form ("1.5", "2", "0.85").
std::string RuleNumberText(double value);

/// The rounding's key text ("none", "0.1", "1", ".9", ".99", "9").
std::string_view PriceRoundingText(PriceRounding rounding);
/// The rounding of a key text; None for "", "none" and anything unknown.
PriceRounding PriceRoundingFromText(std::string_view text);

}  // namespace plexomar
