#pragma once
// What a written Taobao Assistant record lost on its way, found from the
// record alone, so the package check can warn about items that did go into
// the package but not whole: no category, SKUs that lost a dimension,
// properties of which not one was matched, and SKU values that the item's
// properties do not list (a listing tool drops such a SKU).

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/app_settings.h"
#include "generate/item_record.h"

namespace plexomar {

enum class RecordWarning { NoCategory, DroppedSalesDimension, CustomPropertyIds, UnlistedSkuValue };

/// What one record lost: cid, cateProps and skuProps as the package holds them.
std::vector<RecordWarning> CsvRecordWarningKinds(std::string_view cid, std::string_view cateProps,
                                                 std::string_view skuProps);
/// The same as the package check reports them.
std::vector<std::string> CsvRecordWarnings(std::string_view cid, std::string_view cateProps,
                                           std::string_view skuProps);
/// The pid:vid pairs skuProps names that cateProps does not list, first-seen order.
std::vector<std::string> UnlistedSkuValues(std::string_view cateProps, std::string_view skuProps);
/// The attribute id:value pairs that the SKUs of a Business Assistant record
/// name (skuArray's specAttributes) and its attribute list does not list
/// (productFeatureList: an attribute of that id holding the value among its
/// "|"-joined values), first-seen order. Both are the fields' JSON texts;
/// nothing when either is not JSON of that form.
std::vector<std::string> UnlistedAssistantSkuValues(std::string_view productFeatureList,
                                                    std::string_view skuArray);
/// What a record of the package format lost, read from its fields as the
/// writer gets them (only CSV records are judged).
std::vector<RecordWarning> RecordWarningsOf(const ItemRecord& record, PackageFormat format);
/// The warning in a shop owner's words (the completion window).
std::string RecordWarningText(RecordWarning warning);
/// Counts by warning, in a shop owner's words.
std::vector<std::pair<std::string, int>> RecordWarningTexts(
    const std::map<RecordWarning, int>& counts);

}  // namespace plexomar
