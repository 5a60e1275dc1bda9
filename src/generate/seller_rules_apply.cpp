#include "generate/seller_rules_apply.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "web/text_utils.h"

namespace plexomar {

namespace {

// Bytes of the UTF-8 character that starts with lead.
std::size_t CharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// GBK writes ASCII in one byte and every other character it has in two; a
// character GBK lacks is left out of the package, so two is an upper bound.
std::size_t GbkLength(std::size_t utf8Length) { return utf8Length == 1 ? 1 : 2; }

bool IsBlankAt(std::string_view text, std::size_t i, std::size_t& length) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    length = 1;
    return true;
  }
  // The ideographic space of Chinese input methods.
  if (text.substr(i, 3) == "\xE3\x80\x80") {
    length = 3;
    return true;
  }
  return false;
}

std::string SqueezeBlanks(std::string_view text) {
  std::string out;
  bool pendingBlank = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    if (IsBlankAt(text, i, length)) {
      pendingBlank = !out.empty();
      i += length;
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    length = std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty()) {
    if (text.back() == ' ') {
      text.pop_back();
    } else if (text.size() >= 3 && text.compare(text.size() - 3, 3, "\xE3\x80\x80") == 0) {
      text.resize(text.size() - 3);
    } else {
      break;
    }
  }
  return text;
}

long long RoundUpTo(long long fen, long long step, long long ending) {
  long long candidate = fen / step * step + ending;
  if (candidate < fen) candidate += step;
  return candidate;
}

}  // namespace

std::optional<long long> PriceFen(std::string_view text) {
  const std::string trimmed = Trim(text);
  // Fifteen characters hold any price a listing has and keep fen far from overflow.
  if (trimmed.empty() || trimmed.size() > 15) return std::nullopt;
  const std::size_t dot = trimmed.find('.');
  const std::string whole = trimmed.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : trimmed.substr(dot + 1);
  auto digits = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction))
    return std::nullopt;
  long long fen = 0;
  for (char c : whole) fen = fen * 10 + (c - '0');
  fen *= 100;
  // A third decimal and beyond round the fen up, as every rounding here does.
  fraction.resize(std::max<std::size_t>(fraction.size(), 2), '0');
  fen += (fraction[0] - '0') * 10 + (fraction[1] - '0');
  if (fraction.find_first_not_of('0', 2) != std::string::npos) ++fen;
  return fen;
}

std::string FenText(long long fen) {
  const std::string cents = std::to_string(fen % 100);
  return std::to_string(fen / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

namespace {

// The formula on a price in fen; nothing when the result runs past what a
// fen count holds.
std::optional<long long> FormulaFen(const SellerRules& rules, long long old) {
  const double oldFen = static_cast<double>(old);
  double value = oldFen * rules.priceMultiply.value_or(1) + rules.priceAdd.value_or(0) * 100;
  value = std::max(value, oldFen * rules.priceFloor.value_or(1));
  if (!(value < 1e15)) return std::nullopt;
  // Products such as 10.00 × 1.1 land a hair off the cent they mean; cut the
  // noise before rounding up so they do not climb to the next cent.
  value = std::round(value * 1000) / 1000;
  long long fen = std::max(0LL, static_cast<long long>(std::ceil(value - 1e-6)));
  switch (rules.priceRound) {
    case PriceRounding::None:
      break;
    case PriceRounding::Tenth:
      fen = RoundUpTo(fen, 10, 0);
      break;
    case PriceRounding::Yuan:
      fen = RoundUpTo(fen, 100, 0);
      break;
    case PriceRounding::EndNine:
      fen = RoundUpTo(fen, 100, 90);
      break;
    case PriceRounding::EndNineNine:
      fen = RoundUpTo(fen, 100, 99);
      break;
    case PriceRounding::NineYuan:
      fen = RoundUpTo(fen, 1000, 900);
      break;
  }
  return fen;
}

bool ListablePrice(std::optional<long long> fen) {
  return fen && *fen >= 1 && *fen <= kMaxPriceFen;
}

}  // namespace

std::string ApplyPriceFormula(const SellerRules& rules, std::string_view price) {
  if (!rules.PriceFormulaOn()) return std::string(price);
  const std::optional<long long> old = PriceFen(price);
  if (!old) return std::string(price);
  // A formula that runs past any price a listing can hold leaves the price
  // alone; SkipRule keeps such an item out of the package.
  const std::optional<long long> fen = FormulaFen(rules, *old);
  return fen ? FenText(*fen) : std::string(price);
}

std::string CutToGbkBytes(std::string_view text, std::size_t limit) {
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length =
        std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
    if (bytes + GbkLength(length) > limit) break;
    bytes += GbkLength(length);
    i += length;
  }
  return TrimTrailingBlanks(std::string(text.substr(0, i)));
}

std::string ApplyTitleRules(const SellerRules& rules, std::string_view title) {
  if (!rules.TitleRulesOn()) return std::string(title);
  // Replacements that lengthen (卫==卫卫, again and again) would grow a title
  // without end: after every step it is held to what any listing could use.
  constexpr std::size_t kWorkingLimit = 10 * kTitleLimitBytes;
  const auto bounded = [](std::string text) {
    return text.size() > kWorkingLimit ? CutToGbkBytes(text, kWorkingLimit) : text;
  };
  std::string text = bounded(std::string(title));
  for (const std::string& word : rules.titleRemove) text = ReplaceAll(text, word, "");
  for (const auto& [from, to] : rules.titleReplace) text = bounded(ReplaceAll(text, from, to));
  text = bounded(rules.titlePrefix + text + rules.titleSuffix);
  text = SqueezeBlanks(text);
  // A control character (a NUL of a rule) would break the package's framing.
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  if (rules.titleCut) text = CutToGbkBytes(text, kTitleLimitBytes);
  return TrimTrailingBlanks(std::move(text));
}

std::string SkipRule(const SellerRules& rules, const ItemFacts& facts) {
  if (facts.lowestPriceFen) {
    const double yuan = static_cast<double>(*facts.lowestPriceFen) / 100;
    if (rules.filterPriceMin && yuan < *rules.filterPriceMin - 1e-9)
      return "价格低于 " + RuleNumberText(*rules.filterPriceMin);
    if (rules.filterPriceMax && yuan > *rules.filterPriceMax + 1e-9)
      return "价格高于 " + RuleNumberText(*rules.filterPriceMax);
  }
  if (rules.filterStockMin && facts.totalStock && *facts.totalStock < *rules.filterStockMin)
    return "库存少于 " + std::to_string(*rules.filterStockMin);
  for (const std::string& word : rules.filterWords)
    if (FindText(facts.title, word, 0, true) != std::string::npos) return "标题含有“" + word + "”";
  // The formula only climbs with the price: its results lie between those of
  // the lowest and the highest price, and none may leave what a listing holds.
  if (rules.PriceFormulaOn()) {
    for (const std::optional<long long>& fen : {facts.lowestPriceFen, facts.highestPriceFen})
      if (fen && !ListablePrice(FormulaFen(rules, *fen)))
        return "价格规则算出的价格超出 0.01 到 " + FenText(kMaxPriceFen);
  }
  return {};
}

std::string ApplyStockRule(const SellerRules& rules, std::string_view stock) {
  if (!rules.StockRulesOn()) return std::string(stock);
  if (rules.stockFixed) return std::to_string(*rules.stockFixed);
  const std::string trimmed = Trim(stock);
  long long value = 0;
  auto [ptr, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || ec != std::errc() || ptr != trimmed.data() + trimmed.size())
    return std::string(stock);
  return value > *rules.stockCap ? std::to_string(*rules.stockCap) : std::string(stock);
}

}  // namespace plexomar
