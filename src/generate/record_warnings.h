#pragma once
// What a written Taobao Assistant record lost on its way, found from the
// record alone, so the package check can warn about items that did go into
// the package but not whole: no category, SKUs that lost a dimension,
// properties of which not one was matched, and SKU values that the item's
// properties do not list (a listing tool drops such a SKU).

#include <string>
#include <string_view>
#include <vector>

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
/// The warning in a shop owner's words (the completion window).
std::string RecordWarningText(RecordWarning warning);

}  // namespace plexomar
