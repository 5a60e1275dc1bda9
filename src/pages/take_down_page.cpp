#include "pages/take_down_page.h"

namespace plexomar {

bool IsTakeDownPage(std::string_view pageText) {
  // The notices the marketplace's take-down and missing-offer pages show.
  static constexpr std::string_view kNotices[] = {"已下架", "已失效", "已删除", "商品不存在",
                                                  "宝贝不存在"};
  for (std::string_view notice : kNotices)
    if (pageText.find(notice) != std::string_view::npos) return true;
  return false;
}

}  // namespace plexomar
