#pragma once
// Today's shop pages hold no offers in their HTML: the page's own script asks
// the marketplace's gateway for them. This reads what the gateway answers (the
// offer list of one page, the shop's category tree, or why it refused) and
// builds the request data the page's library is asked to send. Pure functions
// of text: the signing and the sending stay with the page's own script.

#include <string>
#include <string_view>
#include <vector>

namespace plexomar {

/// Offers per gateway page; the shop pages ask for this many too.
inline constexpr int kShopGatewayPageSize = 30;

enum class GatewayStatus {
  Success,
  TokenEmpty,    // first call without the token cookie; the answer sets it
  RiskControl,   // FAIL_SYS_USER_VALIDATE and the like: a check in the browser
  Failure,       // any other refusal (ret text in `ret`)
  NotAnAnswer,   // no JSON, or JSON of another shape
};

struct GatewayOffer {
  std::string id;     // digits
  std::string name;   // the subject, tags and entities taken out
  std::string price;  // as the gateway writes it ("10.00"); "" when absent
};

struct GatewayCategory {
  std::string id;
  std::string name;
  std::string fullName;  // "工具 > 手工具"
  int count = 0;
  int depth = 0;  // 0 for a top category, 1 for its children, ...
};

struct ShopGatewayAnswer {
  GatewayStatus status = GatewayStatus::NotAnAnswer;
  std::string ret;           // the ret entries joined by " ", as the gateway wrote them
  std::string challengeUrl;  // RiskControl: data.url, the check to pass
  bool hasOfferList = false;  // an offer list was in the answer (possibly empty)
  int offerCount = -1;        // the shop's (or category's) total; -1 when not given
  std::vector<GatewayOffer> offers;
  std::vector<GatewayCategory> categories;  // depth first, parents before children
};

ShopGatewayAnswer ParseShopGatewayAnswer(std::string_view json);

/// Which gateway interface a shop's page uses.
enum class ShopGatewayApi {
  ModuleAsync,  // mtop.alibaba.alisite.cbu.server.ModuleAsyncService, Wp_pc_common_offerlist
  ShopData,     // mtop.1688.shop.data.get, wpOfferColumn (shops of 2023-24)
};

/// What one list request asks for; catId, sortType and keywords come from the
/// list page's address.
struct ShopListQuery {
  std::string memberId;  // "b2b-…"
  std::string catId;
  std::string sortType;  // "" : "wangpu_score"
  std::string keywords;
  int pageNum = 1;
};

/// The argument of window.lib.mtop.request({...}) for one list page, as JSON.
std::string ShopListRequestJson(ShopGatewayApi api, const ShopListQuery& query);
/// The same for the shop's category tree (ModuleAsyncService, wp_pc_common_topnav).
std::string ShopCategoriesRequestJson(const std::string& memberId);

/// The shop's member id as today's pages carry it ("b2b-…"); "" when the page has none.
std::string ShopPageMemberId(std::string_view pageText);
/// True when the page names the older list interface (wpOfferColumn).
bool ShopPageUsesShopData(std::string_view pageText);

/// catId, sortType and keywords of a list page address (percent-decoded).
ShopListQuery ShopListQueryOfAddress(std::string_view address);

}  // namespace plexomar
