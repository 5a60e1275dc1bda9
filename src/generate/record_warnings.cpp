/*
 * Judges a finished record by parsing its own property texts again, without the catalogue or the
 * run's state. The CSV checks split cateProps and skuProps at semicolons and produce a list of
 * warning kinds, which separate functions turn into texts for the package check or for the shop
 * owner. The check for Business Assistant records stands apart: it reads two JSON texts and
 * returns the unlisted pairs themselves.
 */
#include "generate/record_warnings.h"

#include <simdjson.h>

#include <algorithm>
#include <set>

#include "generate/property_matcher.h"
#include "web/ascii_text.h"

namespace plexomar {
namespace {

// Empty pieces are left out, so ";1:2;;3:4;" gives "1:2" and "3:4". The pieces are views into text
// and must not outlive it.
std::vector<std::string_view> Pieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// skuProps is "price:quantity:outer id:pid:vid;pid:vid;price:...": a piece
// with three colons before its pair starts the next entry. The entries'
// value texts (their pid:vid pairs) tell the SKUs apart; two equal ones mean
// a dimension that told them apart is gone.
bool HasEqualSkuValues(std::string_view skuProps) {
  std::vector<std::string> values;
  for (std::string_view piece : Pieces(skuProps, ';')) {
    if (std::count(piece.begin(), piece.end(), ':') >= 3) {
      std::size_t at = 0;
      // Each round moves just past the next colon. For "5:10:A:1:2" the start ends up at "1:2",
      // the pair after price, quantity and outer id.
      for (int i = 0; i < 3; ++i) at = piece.find(':', at) + 1;
      values.emplace_back(piece.substr(at));
    } else if (!values.empty()) {
      // A piece with fewer colons is a further pair of the current entry: "5:10:A:1:2;3:4;"
      // collects "1:2;3:4". Such a piece before the first entry is ignored.
      values.back() += ";";
      values.back() += piece;
    }
  }
  // Entries without any pair have empty texts and count as equal too, so two of them are enough to
  // report a lost dimension.
  std::set<std::string> seen;
  for (const std::string& value : values)
    if (!seen.insert(value).second) return true;
  return false;
}

// True for a decimal id within kCustomIdFirst..kCustomIdLast, both ends included: "99950000"
// passes, "20000" does not. The limit of nine digits keeps std::stol from throwing even where long
// has 32 bits.
bool IsCustomId(std::string_view id) {
  if (id.empty() || id.size() > 9 ||
      !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long value = std::stol(std::string(id));
  return value >= kCustomIdFirst && value <= kCustomIdLast;
}

// A record without any property gives false, since std::all_of alone would be true for an empty
// list. A piece without a colon is tested whole as an id.
bool AllPropertiesCustom(std::string_view cateProps) {
  const std::vector<std::string_view> pairs = Pieces(cateProps, ';');
  return !pairs.empty() && std::all_of(pairs.begin(), pairs.end(), [](std::string_view pair) {
    return IsCustomId(pair.substr(0, pair.find(':')));
  });
}

}  // namespace

// Compares pairs as exact text. With cateProps ";1:2;3:4;" and skuProps "5:10:A:1:2;3:9;" the
// first piece is cut down to "1:2", which is listed, and the result is "3:9".
std::vector<std::string> UnlistedSkuValues(std::string_view cateProps, std::string_view skuProps) {
  const std::vector<std::string_view> pairs = Pieces(cateProps, ';');
  const std::set<std::string_view> listed(pairs.begin(), pairs.end());
  std::vector<std::string> unlisted;
  for (std::string_view piece : Pieces(skuProps, ';')) {
    // An entry's first piece holds its price, quantity and outer id before its pair.
    if (std::count(piece.begin(), piece.end(), ':') >= 3)
      for (int i = 0; i < 3; ++i) piece.remove_prefix(piece.find(':') + 1);
    const std::size_t colon = piece.find(':');
    // A value that no property took stays a name, not a pair: no listing names it.
    if (colon == std::string_view::npos || !AllAsciiDigits(piece.substr(0, colon)) ||
        !AllAsciiDigits(piece.substr(colon + 1)) || listed.count(piece))
      continue;
    // The linear search drops repeats while keeping first-seen order, which a set would lose.
    if (std::find(unlisted.begin(), unlisted.end(), piece) == unlisted.end())
      unlisted.emplace_back(piece);
  }
  return unlisted;
}

std::vector<std::string> UnlistedAssistantSkuValues(std::string_view productFeatureList,
                                                    std::string_view skuArray) {
  // A simdjson parser owns the document it parsed and reuses that memory on its next parse, so two
  // documents read side by side need two parsers.
  simdjson::dom::parser featureParser, skuParser;
  simdjson::dom::object features;
  simdjson::dom::array skus;
  if (featureParser.parse(productFeatureList.data(), productFeatureList.size()).get(features) !=
          simdjson::SUCCESS ||
      skuParser.parse(skuArray.data(), skuArray.size()).get(skus) != simdjson::SUCCESS)
    return {};
  // The value must equal one whole "|"-separated part: "a" is not listed by "ab|c". An id that is
  // absent or holds no text lists nothing.
  const auto listed = [&features](std::string_view id, std::string_view value) {
    std::string_view values;
    if (features[id].get(values) != simdjson::SUCCESS) return false;
    for (std::string_view one : Pieces(values, '|'))
      if (one == value) return true;
    return false;
  };
  std::vector<std::string> unlisted;
  for (simdjson::dom::element sku : skus) {
    simdjson::dom::object attributes;
    // A SKU without a specAttributes object is passed over and does not void the result for the
    // others.
    if (sku["specAttributes"].get(attributes) != simdjson::SUCCESS) continue;
    for (const auto field : attributes) {
      std::string_view value;
      if (field.value.get(value) != simdjson::SUCCESS || listed(field.key, value)) continue;
      std::string pair = std::string(field.key) + ":" + std::string(value);
      if (std::find(unlisted.begin(), unlisted.end(), pair) == unlisted.end())
        unlisted.push_back(std::move(pair));
    }
  }
  return unlisted;
}

// The tests are independent, so one record can carry several kinds, but each kind at most once, in
// the order of the enum.
std::vector<RecordWarning> CsvRecordWarningKinds(std::string_view cid, std::string_view cateProps,
                                                 std::string_view skuProps) {
  std::vector<RecordWarning> warnings;
  if (cid.empty()) warnings.push_back(RecordWarning::NoCategory);
  if (HasEqualSkuValues(skuProps)) warnings.push_back(RecordWarning::DroppedSalesDimension);
  if (AllPropertiesCustom(cateProps)) warnings.push_back(RecordWarning::CustomPropertyIds);
  if (!UnlistedSkuValues(cateProps, skuProps).empty())
    warnings.push_back(RecordWarning::UnlistedSkuValue);
  return warnings;
}

std::vector<std::string> CsvRecordWarnings(std::string_view cid, std::string_view cateProps,
                                           std::string_view skuProps) {
  std::vector<std::string> texts;
  for (RecordWarning warning : CsvRecordWarningKinds(cid, cateProps, skuProps)) {
    switch (warning) {
      case RecordWarning::NoCategory:
        texts.push_back("cid is empty: no Taobao category was found");
        break;
      case RecordWarning::DroppedSalesDimension:
        texts.push_back("SKUs with equal values in skuProps: a sales dimension was dropped");
        break;
      case RecordWarning::CustomPropertyIds:
        texts.push_back(
            "every property in cateProps has a custom id: the category's property list was "
            "missing");
        break;
      case RecordWarning::UnlistedSkuValue: {
        std::string values;
        // The kind alone does not say which pairs are concerned, so they are collected again here
        // and joined with ", ".
        for (const std::string& pair : UnlistedSkuValues(cateProps, skuProps))
          values += (values.empty() ? "" : ", ") + pair;
        texts.push_back(
            "SKU values that cateProps does not list (a listing tool drops their SKUs): " + values);
        break;
      }
    }
  }
  return texts;
}

std::vector<RecordWarning> RecordWarningsOf(const ItemRecord& record, PackageFormat format) {
  // The tests rely on the CSV syntax of cateProps and skuProps, so a record of another format gets
  // no warnings instead of wrong ones.
  if (format != PackageFormat::TaobaoCsv) return {};
  return CsvRecordWarningKinds(record.cid, record.cateProps, record.skuProps);
}

std::vector<std::pair<std::string, int>> RecordWarningTexts(
    const std::map<RecordWarning, int>& counts) {
  std::vector<std::pair<std::string, int>> texts;
  // The map is sorted by key, so the texts come in the order of the enum's declaration, not by
  // count.
  for (const auto& [warning, count] : counts) texts.emplace_back(RecordWarningText(warning), count);
  return texts;
}

std::string RecordWarningText(RecordWarning warning) {
  switch (warning) {
    case RecordWarning::NoCategory:
      return "没有找到淘宝类目";
    case RecordWarning::DroppedSalesDimension:
      return "销售属性少了一项（有的规格分不开）";
    case RecordWarning::CustomPropertyIds:
      return "属性都是自定义编号（没有取到类目属性表）";
    case RecordWarning::UnlistedSkuValue:
      return "有的规格值不在宝贝属性里（导入时这些规格会丢掉）";
  }
  // Reached only with a value that is none of the enumerators, as each case above returns.
  return {};
}

}  // namespace plexomar
