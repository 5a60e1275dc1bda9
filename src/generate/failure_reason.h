#pragma once
// Why an item was not written, as one short text: it ends the item's log
// line, fills the list's status column ("失败：" + reason) and is the key the
// run counts its failures by.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/request_failure.h"

namespace plexomar::FailureReason {

inline constexpr const char* kVerificationPage = "验证页面";
inline constexpr const char* kNoKnownLayout = "不是宝贝页面（无已知版式）";
inline constexpr const char* kNoTitle = "没有标题";
/// The item page answered 404 or 410, or with the take-down page.
inline constexpr const char* kItemGone = "宝贝不存在或已下架";
inline constexpr const char* kBadItemId = "宝贝ID无效";
inline constexpr const char* kNotTried = "未生成（在验证页面处停止）";
/// The user gave up an item held at the verification page; the run went on.
inline constexpr const char* kCheckNotPassed = "验证未通过，已跳过";
/// The page named main pictures and none of them came.
inline constexpr const char* kNoMainPicture = "主图无法获取";
/// A main picture came but could not be kept; the text goes on with why.
inline constexpr const char* kPictureNotSaved = "图片无法保存：";
/// An item that ended without a step naming why.
inline constexpr const char* kUnknown = "未写入";

/// The reason of a request that brought no usable answer: its network failure
/// or an HTTP error status (400 and above; 404 and 410 say the item is gone);
/// "" when an answer came.
std::string OfRequest(RequestFailure failure, long status);

/// Failures counted by reason in the order the reasons first came.
class Tally {
 public:
  void Add(const std::string& reason, int count = 1);
  const std::vector<std::pair<std::string, int>>& Counts() const { return counts_; }
  /// "reason N 个；reason N 个" for the log and the summary; "" when empty.
  std::string Text() const;

 private:
  std::vector<std::pair<std::string, int>> counts_;
};

}  // namespace plexomar::FailureReason
