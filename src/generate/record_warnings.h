#pragma once
// What a written Taobao Assistant record lost on its way, found from the
// record alone, so the package check can warn about items that did go into
// the package but not whole: no category, SKUs that lost a dimension, and
// properties of which not one was matched.

#include <string>
#include <string_view>
#include <vector>

namespace plexomar {

enum class RecordWarning { NoCategory, DroppedSalesDimension, CustomPropertyIds };

/// What one record lost: cid, cateProps and skuProps as the package holds them.
std::vector<RecordWarning> CsvRecordWarningKinds(std::string_view cid, std::string_view cateProps,
                                                 std::string_view skuProps);
/// The same as the package check reports them.
std::vector<std::string> CsvRecordWarnings(std::string_view cid, std::string_view cateProps,
                                           std::string_view skuProps);
/// The warning in a shop owner's words (the completion window).
std::string RecordWarningText(RecordWarning warning);

}  // namespace plexomar
