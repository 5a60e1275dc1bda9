/*
 * Turns the stored key texts of the seller's rules into typed values, back into texts, and into
 * the lines shown at the start of a run. A number rule goes through Bounded, which parses it and
 * then checks its range, so it ends as a value, as an off rule, or as an off rule with a message
 * in refused. Writing uses the texts that reading accepts, so the two directions have to be
 * changed together. The lines are built from the typed values alone and change nothing.
 */
#include "model/seller_rules.h"

#include <charconv>
#include <cmath>

#include "web/text_utils.h"

namespace plexomar {

namespace {

// The whole trimmed text must be one number: from_chars stops at the first character it can't use,
// and the check on ptr then refuses the rest, so "1.5" reads but "1.5x" does not. It also accepts
// "inf" and "nan", which isfinite turns away before they reach a range check.
std::optional<double> Number(std::string_view text) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return std::nullopt;
  double value = 0;
  const char* end = trimmed.data() + trimmed.size();
  auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A whole number, read as a number so that one of any length is told out of
// range rather than unreadable.
std::optional<double> WholeNumber(std::string_view text) {
  const std::optional<double> value = Number(text);
  // Only the value is compared with its floor, so "12.0" and "1e3" count as whole numbers while
  // "12.5" does not.
  return value && *value == std::floor(*value) ? value : std::nullopt;
}

// Reads a number rule and keeps it only inside [low, high]; one outside is
// refused with a message naming its key, so that no absurd value reaches
// the arithmetic and the seller hears which rule to mend.
template <typename T>
std::optional<T> Bounded(const std::string& key, std::string_view text, double low, double high,
                         std::optional<double> (*read)(std::string_view),
                         std::vector<std::string>& refused) {
  const std::optional<double> value = read(text);
  if (!value) return std::nullopt;
  if (*value < low || *value > high) {
    refused.push_back("规则 " + key + " 的值 " + Trim(text) + " 超出范围（" + RuleNumberText(low) +
                      " 到 " + RuleNumberText(high) + "）");
    return std::nullopt;
  }
  // The range check has to come before this cast: converting a double that doesn't fit a long long
  // is undefined. A whole-number rule loses nothing here, since WholeNumber let no fraction
  // through.
  return static_cast<T>(*value);
}

// Only these two texts switch a rule on; anything else, "true" and "yes" included, reads as off.
bool Switch(std::string_view text) {
  const std::string trimmed = Trim(text);
  return trimmed == "1" || trimmed == "真";
}

std::vector<std::string> List(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The last item ends at the text's size, which puts start one past it and ends the loop. "a|
  // b||c" gives "a", "b" and "c"; the empty piece between the two bars is dropped.
  while (start <= text.size()) {
    std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) bar = text.size();
    // Blanks around a word are how people type lists, never part of the word.
    std::string item = Trim(text.substr(start, bar - start));
    if (!item.empty()) items.push_back(std::move(item));
    start = bar + 1;
  }
  return items;
}

// The inverse of List for items that are not empty, have no blanks at their ends and contain no
// bar.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : "|") + item;
  return text;
}

std::string CountText(std::optional<long long> value) {
  return value ? std::to_string(*value) : std::string();
}

std::string NumberText(std::optional<double> value) {
  return value ? RuleNumberText(*value) : std::string();
}

}  // namespace

// Without a precision, to_chars gives the shortest text that reads back as the same double, so
// saving and loading does not drift. A round value may come out with an exponent, 100000 as
// "1e+05", which Number reads again.
std::string RuleNumberText(double value) {
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

std::string_view PriceRoundingText(PriceRounding rounding) {
  switch (rounding) {
    case PriceRounding::Tenth:
      return "0.1";
    case PriceRounding::Yuan:
      return "1";
    case PriceRounding::EndNine:
      return ".9";
    case PriceRounding::EndNineNine:
      return ".99";
    case PriceRounding::NineYuan:
      return "9";
    case PriceRounding::None:
      break;
  }
  return "none";
}

PriceRounding PriceRoundingFromText(std::string_view text) {
  const std::string trimmed = Trim(text);
  // Matching against PriceRoundingText keeps one table of texts for both directions. A new
  // rounding must join this list too, or its text would read as None.
  for (PriceRounding r : {PriceRounding::Tenth, PriceRounding::Yuan, PriceRounding::EndNine,
                          PriceRounding::EndNineNine, PriceRounding::NineYuan})
    if (trimmed == PriceRoundingText(r)) return r;
  return PriceRounding::None;
}

// Starts with every rule off and lets each known key set its own field; unknown keys are ignored.
// When a key comes twice the last value counts, though a message about the earlier one stays in
// refused.
SellerRules SellerRulesFromValues(const std::vector<std::pair<std::string, std::string>>& values) {
  SellerRules r;
  // These three helpers fix the parser and the upper limit for each sort of number, and add their
  // messages to the same refused list.
  const auto price = [&](const std::string& key, std::string_view text, double low) {
    return Bounded<double>(key, text, low, kMaxRulePrice, Number, r.refused);
  };
  const auto count = [&](const std::string& key, std::string_view text) {
    return Bounded<long long>(key, text, 0, kMaxRuleStock, WholeNumber, r.refused);
  };
  const auto factor = [&](const std::string& key, std::string_view text, double low) {
    return Bounded<double>(key, text, low, kMaxRuleFactor, Number, r.refused);
  };
  for (const auto& [key, text] : values) {
    if (key == "price_multiply") {
      // A multiplier of nothing would list every item for nothing.
      r.priceMultiply = factor(key, text, 0.01);
    } else if (key == "price_add") {
      // The addend may lower the price, so its range runs equally far below zero: "-5" takes five
      // yuan off.
      r.priceAdd = price(key, text, -kMaxRulePrice);
    } else if (key == "price_round") {
      r.priceRound = PriceRoundingFromText(text);
    } else if (key == "price_floor") {
      r.priceFloor = factor(key, text, 0);
    } else if (key == "title_remove") {
      r.titleRemove = List(text);
    } else if (key == "title_replace") {
      // Cleared so that a repeated key replaces the pairs instead of adding to them.
      r.titleReplace.clear();
      for (const std::string& item : List(text)) {
        const std::size_t eq = item.find("==");
        // A pair needs a non-empty old text before its first "==". "a==b" replaces a with b, "a=="
        // removes a, "a==b==c" replaces a with "b==c", and "==b" is skipped because there is
        // nothing to look for.
        if (eq == std::string::npos || eq == 0) continue;
        r.titleReplace.emplace_back(item.substr(0, eq), item.substr(eq + 2));
      }
    } else if (key == "title_prefix") {
      // Kept untrimmed, so a blank meant to part the prefix from the title survives; the suffix is
      // treated alike.
      r.titlePrefix = text;
    } else if (key == "title_suffix") {
      r.titleSuffix = text;
    } else if (key == "title_cut") {
      r.titleCut = Switch(text);
    } else if (key == "filter_price_min") {
      r.filterPriceMin = price(key, text, 0);
    } else if (key == "filter_price_max") {
      r.filterPriceMax = price(key, text, 0);
    } else if (key == "filter_stock_min") {
      r.filterStockMin = count(key, text);
    } else if (key == "filter_words") {
      r.filterWords = List(text);
    } else if (key == "skip_zero_stock_skus") {
      r.skipZeroStockSkus = Switch(text);
    } else if (key == "stock_cap") {
      r.stockCap = count(key, text);
    } else if (key == "stock_fixed") {
      r.stockFixed = count(key, text);
    } else if (key == "outer_id") {
      r.outerIdOffer = text == "offer";
    }
  }
  return r;
}

std::vector<std::pair<std::string, std::string>> SellerRulesValues(const SellerRules& r) {
  std::string replace;
  for (const auto& [from, to] : r.titleReplace)
    replace += (replace.empty() ? "" : "|") + from + "==" + to;
  // An off rule gives "", not "0" or "none", so that it equals an empty stored text when the
  // settings are saved and causes no write.
  return {
      {"price_multiply", NumberText(r.priceMultiply)},
      {"price_add", NumberText(r.priceAdd)},
      {"price_round",
       r.priceRound == PriceRounding::None ? "" : std::string(PriceRoundingText(r.priceRound))},
      {"price_floor", NumberText(r.priceFloor)},
      {"title_remove", Joined(r.titleRemove)},
      {"title_replace", replace},
      {"title_prefix", r.titlePrefix},
      {"title_suffix", r.titleSuffix},
      {"title_cut", r.titleCut ? "1" : ""},
      {"filter_price_min", NumberText(r.filterPriceMin)},
      {"filter_price_max", NumberText(r.filterPriceMax)},
      {"filter_stock_min", CountText(r.filterStockMin)},
      {"filter_words", Joined(r.filterWords)},
      {"skip_zero_stock_skus", r.skipZeroStockSkus ? "1" : ""},
      {"stock_cap", CountText(r.stockCap)},
      {"stock_fixed", CountText(r.stockFixed)},
      {"outer_id", r.outerIdOffer ? "offer" : ""},
  };
}

std::vector<std::string> DescribeSellerRules(const SellerRules& r) {
  std::vector<std::string> lines;
  // One part of the formula is enough to turn it on, so parts left off are shown with the value 1
  // for multiplier and floor. An addend of -2.5 alone gives "价格 = 1688价 × 1 - 2.5，保留两位小数，不低于 1688价
  // × 1"; the sign is written apart from the number, hence fabs.
  if (r.PriceFormulaOn()) {
    std::string line = "价格 = 1688价 × " + RuleNumberText(r.priceMultiply.value_or(1));
    if (r.priceAdd)
      line += (*r.priceAdd < 0 ? " - " : " + ") + RuleNumberText(std::fabs(*r.priceAdd));
    switch (r.priceRound) {
      case PriceRounding::None:
        line += "，保留两位小数";
        break;
      case PriceRounding::Tenth:
        line += "，向上取到 0.1 元";
        break;
      case PriceRounding::Yuan:
        line += "，向上取到整元";
        break;
      case PriceRounding::EndNine:
        line += "，向上取到 .90 结尾";
        break;
      case PriceRounding::EndNineNine:
        line += "，向上取到 .99 结尾";
        break;
      case PriceRounding::NineYuan:
        line += "，向上取到 9 元结尾";
        break;
    }
    line += "，不低于 1688价 × " + RuleNumberText(r.priceFloor.value_or(1));
    lines.push_back(line);
  }
  if (!r.titleRemove.empty()) lines.push_back("标题去掉：" + Joined(r.titleRemove));
  for (const auto& [from, to] : r.titleReplace) lines.push_back("标题替换：" + from + " → " + to);
  if (!r.titlePrefix.empty()) lines.push_back("标题前缀：" + r.titlePrefix);
  if (!r.titleSuffix.empty()) lines.push_back("标题后缀：" + r.titleSuffix);
  if (r.titleCut) lines.push_back("标题截到 60 字节（30 个汉字）");
  if (r.filterPriceMin)
    lines.push_back("跳过 1688价低于 " + RuleNumberText(*r.filterPriceMin) + " 的宝贝");
  if (r.filterPriceMax)
    lines.push_back("跳过 1688价高于 " + RuleNumberText(*r.filterPriceMax) + " 的宝贝");
  if (r.filterStockMin)
    lines.push_back("跳过总库存少于 " + std::to_string(*r.filterStockMin) + " 的宝贝");
  if (!r.filterWords.empty()) lines.push_back("跳过标题含有这些词的宝贝：" + Joined(r.filterWords));
  if (r.skipZeroStockSkus) lines.push_back("去掉库存为 0 的 SKU");
  // A fixed stock takes precedence over a cap: with both set, only the fixed one is described.
  if (r.stockFixed)
    lines.push_back("每个 SKU 库存固定为 " + std::to_string(*r.stockFixed));
  else if (r.stockCap)
    lines.push_back("每个 SKU 库存最多 " + std::to_string(*r.stockCap));
  if (r.outerIdOffer) lines.push_back("商家编码写入1688货号");
  return lines;
}

}  // namespace plexomar
