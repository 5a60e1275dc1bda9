#include "collect/collector.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "collect/address_recognition.h"
#include "collect/page_range.h"
#include "pages/listing_page.h"
#include "pages/shop_gateway_answer.h"
#include "web/encoding.h"
#include "web/request_failure.h"
#include "web/text_utils.h"
#include "web/verification_page.h"

namespace plexomar {

namespace {
// Offers from the gateway carry no address: the item host of the installation
// (the real detail host, or the fake marketplace) makes it.
std::string ItemAddress(const InstallSettings& install, const std::string& id) {
  return install.itemDetail + "/offer/" + id + ".html";
}

// The host of a shop's home address ("http://shop.1688.com", "…/", with
// nothing but a query or fragment after it); "" for any other address.
std::string ShopHomeHost(const std::string& address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string::npos) return {};
  const std::size_t pathStart = address.find_first_of("/?#", scheme + 3);
  const std::string host = Trim(address.substr(
      scheme + 3, pathStart == std::string::npos ? std::string::npos : pathStart - scheme - 3));
  if (pathStart == std::string::npos) return host;
  const std::size_t pathEnd = address.find_first_of("?#", pathStart);
  const std::string path = Trim(address.substr(
      pathStart, pathEnd == std::string::npos ? std::string::npos : pathEnd - pathStart));
  return path.empty() || path == "/" ? host : std::string();
}

// "约 3 分 20 秒", or "约 40 秒".
std::string DurationText(long long seconds) {
  const std::string s = std::to_string(seconds % 60) + " 秒";
  return "约 " + (seconds >= 60 ? std::to_string(seconds / 60) + " 分 " + s : s);
}

// Without a total the pages are read until one comes back empty.
constexpr int kPagesUntilEmpty = 1000;
}  // namespace

Collector::Collector(CollectHost& host, PageBrowser& browser, InstallSettings install,
                     ItemFetchers fetchers, PageFetch loaderFallback)
    : host_(host),
      browser_(browser),
      install_(std::move(install)),
      fetchers_(std::move(fetchers)),
      loaderFallback_(std::move(loaderFallback)) {}

void Collector::Log(const std::string& message) { host_.AppendLog(host_.TimeText() + message); }

struct Collector::CollectingScope {
  Collector& c;
  explicit CollectingScope(Collector& owner) : c(owner) {
    c.collecting_ = true;
    c.host_.SetCollecting(true);
  }
  ~CollectingScope() {
    c.collecting_ = false;
    c.host_.SetCollecting(false);
  }
};

void Collector::AddToList(const std::string& addressBoxText) {
  if (Trim(addressBoxText).empty()) return;
  if (collecting_) {
    // The window handles events while pages load, so a click can arrive here.
    Log("  正在读取宝贝列表，请等本次读取完成后再添加！\r\n");
    return;
  }
  source_.kind = 0;
  source_.key.clear();
  stoppedAtBlock_ = false;
  browserFailure_.clear();
  found_ = {};
  switch (host_.Mode()) {
    case CollectionMode::Item:
      AddSingleItem(addressBoxText);
      break;
    case CollectionMode::Shop:
      AddShop(addressBoxText);
      break;
    case CollectionMode::List:
      AddCategory(addressBoxText);
      break;
    case CollectionMode::None:
      break;
  }
}

std::string Collector::UnlessBlocked(const std::string& url,
                                     const std::function<std::string()>& read) {
  // A few rounds at most: a check the user cannot pass must not hold the add for ever.
  constexpr int kRounds = 3;
  for (int round = 1;; ++round) {
    std::string text = read();
    if (!IsVerificationPage(text)) return text;
    Log("  遇到阿里验证页面，请在浏览器中完成验证：" + url + "\r\n");
    if (round >= kRounds || host_.StopRequested() || !host_.PageBlocked(url)) {
      stoppedAtBlock_ = true;
      Log("  遇到阿里验证页面，已停止添加\r\n");
      return {};
    }
  }
}

void Collector::AddSingleItem(const std::string& address) {
  CollectingScope scope(*this);
  FetchedPage page;
  RequestFailure failure = RequestFailure::None;
  const std::string text = UnlessBlocked(address, [&] {
    // Up to a minute at the request limits: never on the front end's thread.
    host_.RunAside([&] {
      page = fetchers_.http ? fetchers_.http(address) : FetchedPage{};
      failure = page.failure;
      if (page.bytes.empty() && fetchers_.com) page = fetchers_.com(address);
    });
    return PageText(page.bytes, page.contentType);
  });
  if (stoppedAtBlock_) return;
  if (host_.StopRequested()) {
    Log("  已停止添加宝贝\r\n");
    return;
  }
  const ItemPageFields fields = ParseItemPage(text);
  if (!fields.Recognised()) {
    LogWhyNoItem(address, page, failure);
    return;
  }
  const std::string id = Trim(fields.offerId);
  // A page's id goes into list lines as it is: only an id of digits.
  if (!id.empty() && !IsItemId(id)) {
    Log("  宝贝编号不是 1 到 20 位数字，没有添加\r\n");
    return;
  }
  if (host_.HasItemId(id)) {
    ++found_.counts.inList;
    Log("  这个宝贝已在列表中，没有重复添加：" + id + "\r\n");
    return;
  }
  host_.AppendRow(ItemRow{fields.title, fields.price, address, id});
  ++found_.counts.added;
  Log("  已添加宝贝：" + id + " " + fields.title + "，列表中现在共有 " +
      std::to_string(host_.RowCount()) + " 个宝贝\r\n");
  host_.ShowRowCount(host_.RowCount());
}

void Collector::LogWhyNoItem(const std::string& address, const FetchedPage& page,
                             RequestFailure failure) {
  if (!IsMarketplaceAddress(address, install_)) {
    Log("  这不是1688的宝贝地址，请粘贴1688宝贝页的地址！\r\n");
  } else if (page.status == 404 || page.status == 410) {
    Log("  宝贝不存在或已下架：" + Trim(address) + "\r\n");
  } else if (failure == RequestFailure::TooLarge) {
    // A page too large to take is no fault of the network.
    Log("  详情页请求已放弃：" + RequestFailureText(failure) + "\r\n");
  } else if (page.bytes.empty() || failure != RequestFailure::None) {
    const std::string why =
        failure == RequestFailure::None ? std::string("没有回答") : RequestFailureText(failure);
    Log("  网络故障，宝贝页没有打开（" + why + "），请检查网络后再试！\r\n");
  } else {
    Log("  这个页面不是宝贝页，未识别到宝贝！\r\n");
  }
}

void Collector::AddCategory(const std::string& address) {
  const CategoryAddress category = RecognizeCategoryAddress(address);
  source_.kind = category.kind;
  source_.key = category.key;
  // Today's category addresses often carry catId first after "?", which the
  // older rules miss; the list page itself then decides how it is read.
  if (source_.key.empty() && address.find("/page/offerlist.htm") != std::string::npos) {
    source_.kind = 3;
    source_.key = Trim(address);
  }
  if (source_.key.empty() && !ShopHomeHost(address).empty() && ChooseShopCategory(address)) return;
  if (source_.key.empty()) {
    Log("  分类地址输入不正确，未识别到宝贝！\r\n");
    return;
  }
  StartEnumeration(CollectionMode::List, address);
}

void Collector::AddShop(const std::string& address) {
  source_.host = ShopHostOf(address, install_);
  if (source_.host.empty()) {
    Log("  店铺地址输入不正确，未识别到宝贝！\r\n");
    return;
  }
  StartEnumeration(CollectionMode::Shop, address);
}

std::string Collector::LoadPage(const std::string& url) {
  return UnlessBlocked(url, [&] {
    return LoadPageViaBrowser(browser_, url, LoaderOptionsFrom(install_), host_, loaderFallback_);
  });
}

void Collector::StartEnumeration(CollectionMode mode, const std::string& address) {
  CollectingScope scope(*this);

  const bool shop = mode == CollectionMode::Shop;
  const std::string text =
      LoadPage(shop ? "http://" + source_.host + "/page/offerlist.htm" : address);
  if (stoppedAtBlock_ || host_.StopRequested()) return;
  if (text.empty()) {
    Log(shop ? "  店铺地址输入不正确，未识别到宝贝！\r\n"
             : "  店铺地址输入不正确，未识别到宝贝！1\r\n");
    return;
  }
  if (!shop) source_.host = HostOfAddress(address);

  const FirstPageCounts counts = ReadFirstPageCounts(text, shop);
  std::string countText = counts.countText;
  const std::string listUrl = shop ? "http://" + source_.host + "/page/offerlist.htm" : address;
  // Today's list pages carry no counts and no cards, only the shop's member
  // id for their script: what the page holds decides, not its address.
  if (counts.countText.empty() && counts.pageCountText.empty() &&
      ParseListingPage(text).kind == ListingPageKind::None) {
    if (!ShopPageMemberId(text).empty()) {
      ReadThroughGateway(listUrl, text);
      return;
    }
    // Neither counts (of either kind of list), cards nor a member id: a page
    // of a layout this program does not know, which is not an empty shop.
    const FirstPageCounts other = ReadFirstPageCounts(text, !shop);
    if (other.countText.empty() && other.pageCountText.empty()) {
      Log("  没有识别到宝贝列表（页面版式未知）：" + listUrl + "\r\n");
      return;
    }
    countText = other.countText;
  }
  Log("  共搜索到：" + countText + " 个商品\r\n");
  std::string pages = counts.pageCountText;
  if (TextToInt(pages) == 0) {
    if (counts.secondCountText == "0") {
      Log("  该分类未识别到宝贝！\r\n");
      return;
    }
    pages = "1";
  }
  if (!BeginPages(TextToInt(pages), pages, true)) return;
  ReadListingPages(mode);
}

bool Collector::BeginPages(int lastPage, const std::string& pagesText, bool totalKnown) {
  source_.lastPage = lastPage;
  source_.pagesRead = 0;
  found_.started = host_.Now();
  found_.totalKnown = totalKnown;
  if (totalKnown && lastPage > kPagesWithoutRange && !host_.AskPageRange(source_)) return false;
  // Named once chosen: the log must not promise pages the user then leaves out.
  const bool allPages = source_.pagesRead == 0 && source_.lastPage == lastPage;
  Log("  宝贝页码从第 " + std::to_string(source_.pagesRead + 1) + " 页到第  " +
      (allPages ? pagesText : std::to_string(source_.lastPage)) + "  页下载，总页码数是 " +
      pagesText + " 页！\r\n");
  return true;
}

void Collector::AddPageRows(int page, const std::vector<ItemRow>& rows) {
  int added = 0, skipped = 0, refused = 0;
  for (const ItemRow& row : rows) {
    if (host_.StopRequested()) break;  // 清空 may have asked for the stop
    // A page's id goes into list lines as it is: only an id of digits.
    if (!row.id.empty() && !IsItemId(row.id)) {
      ++refused;
      continue;
    }
    // A row without an id cannot be told apart from another: it is kept.
    if (!row.id.empty() && !found_.ids.insert(row.id).second) {
      ++found_.counts.repeated;
      ++skipped;
      continue;
    }
    if (!row.id.empty() && host_.HasItemId(row.id)) {
      ++found_.counts.inList;
      ++skipped;
      continue;
    }
    host_.AppendRow(row);
    ++added;
    host_.ProcessEvents();
  }
  found_.read += static_cast<int>(rows.size());
  found_.counts.added += added;
  const int left = static_cast<int>(rows.size()) - added - skipped - refused;
  found_.counts.leftByStop += left;
  host_.KeepRows();
  Log("  线程：1  第 " + std::to_string(page) + " 页读到 " + std::to_string(rows.size()) +
      " 个宝贝，新增 " + std::to_string(added) + " 个，重复跳过 " + std::to_string(skipped) +
      " 个" + (left > 0 ? "，停止后未添加 " + std::to_string(left) + " 个" : std::string()) +
      "\r\n");
  if (refused > 0)
    Log("  线程：1  第 " + std::to_string(page) + " 页有 " + std::to_string(refused) +
        " 个宝贝的编号不是 1 到 20 位数字，没有添加\r\n");
}

void Collector::PageDone(int firstRead) {
  const int rows = host_.RowCount();
  Log("  线程：1  列表中现在共有：  " + std::to_string(rows) + "  个宝贝\r\n");
  host_.ShowRowCount(rows);
  const int done = source_.pagesRead - firstRead;
  const int total = source_.lastPage - firstRead;
  host_.ShowPageProgress(done, total);
  std::string progress = "  线程：1  进度：第 " + std::to_string(source_.pagesRead) + " / " +
                         std::to_string(source_.lastPage) + " 页，已读到 " +
                         std::to_string(found_.read) + " 个宝贝";
  // A list read until an empty page has no last page to count down to.
  if (done > 0 && found_.totalKnown) {
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(host_.Now() - found_.started).count();
    const long long leftMs = spent * (total - done) / done;
    progress += "，预计还需 " + DurationText((leftMs + 999) / 1000);
  }
  Log(progress + "\r\n");
  if (source_.pagesRead != source_.lastPage) return;
  Log("  宝贝下载完成 【共提取了：  " + std::to_string(found_.counts.added) + "  个宝贝】\r\n");
  if (const int skipped = found_.counts.inList + found_.counts.repeated; skipped > 0)
    Log("  已在列表中或重复的宝贝跳过了 " + std::to_string(skipped) + " 个\r\n");
}

bool Collector::OpenShopPage(ShopBrowser& browser, const std::string& address) {
  Log("  正在用浏览器打开店铺页面：" + address + "\r\n");
  const std::string why = browser.Open(address);
  if (!why.empty()) Log("  浏览器打不开店铺页面：" + address + "（" + why + "）\r\n");
  return why.empty();
}

void Collector::PolitePause() {
  const int ms = host_.PagePauseMs();
  if (ms <= 0) return;
  std::uniform_int_distribution<int> spread(0, ms / 2);
  host_.Pause(ms + spread(pauseSpread_));
}

void Collector::ReadListingPages(CollectionMode mode) {
  const int firstRead = source_.pagesRead;
  host_.ShowPageProgress(0, source_.lastPage - firstRead);
  while (source_.pagesRead < source_.lastPage && !host_.StopRequested()) {
    const int page = source_.pagesRead + 1;
    // The first page follows the shop's first page, read just before.
    PolitePause();
    if (host_.StopRequested()) break;
    const std::string text = LoadPage(ListPageAddress(mode, source_, page));
    if (stoppedAtBlock_) return;  // the rows of the pages before stay
    source_.pagesRead = page;
    host_.ProcessEvents();
    Log("  线程：1  正在读取宝贝列表 第：  " + std::to_string(page) + " /" +
        std::to_string(source_.lastPage) + " 页\r\n");
    const ListingPage read = ParseListingPage(text);
    if (read.cutShort)
      Log("  第 " + std::to_string(page) +
          " 页的宝贝列表没有读完（页面过于复杂），可能少了宝贝\r\n");
    AddPageRows(page, read.rows);
    if (host_.StopRequested()) return;  // stopped part-way: the front end says so
    PageDone(firstRead);
    host_.ProcessEvents();
  }
}

ShopGatewayAnswer Collector::CallGateway(ShopBrowser& browser, const std::string& requestJson,
                                         const std::string& listUrl) {
  // A library that does not redo the token handshake itself gets up to two
  // more calls; a check the user cannot pass must not hold the add for ever.
  constexpr int kTokenRetries = 2;
  constexpr int kChecks = 3;
  int tokenRetries = 0, checks = 0;
  for (;;) {
    const std::string text = browser.Call(requestJson);
    if (text.empty() && !host_.StopRequested()) {
      // Not even a refusal: the browser is gone or hangs. The list so far is
      // kept; an empty page here would end the add as if the shop ended.
      const std::string why = browser.Failure();
      browserFailure_ = why.empty() ? std::string("浏览器没有回答") : why;
      Log("  浏览器没有回答，已停止添加（" + browserFailure_ + "）\r\n");
      return ShopGatewayAnswer{};
    }
    ShopGatewayAnswer answer = ParseShopGatewayAnswer(text);
    if (answer.status == GatewayStatus::TokenEmpty && tokenRetries++ < kTokenRetries) continue;
    if (answer.status != GatewayStatus::RiskControl) return answer;
    const std::string check = answer.challengeUrl.empty() ? listUrl : answer.challengeUrl;
    Log("  遇到阿里验证页面，请在浏览器中完成验证：" + check + "\r\n");
    if (++checks >= kChecks || host_.StopRequested() || !host_.PageBlocked(check)) {
      stoppedAtBlock_ = true;
      Log("  遇到阿里验证页面，已停止添加\r\n");
      return answer;
    }
  }
}

bool Collector::ChooseShopCategory(const std::string& address) {
  if (!shopBrowsers_) return false;
  CollectingScope scope(*this);
  const std::string text = LoadPage(address);
  if (stoppedAtBlock_ || host_.StopRequested()) return true;
  const std::string memberId = ShopPageMemberId(text);
  if (memberId.empty()) return false;
  std::unique_ptr<ShopBrowser> browser = shopBrowsers_();
  if (!browser) return false;
  if (!OpenShopPage(*browser, address)) return true;
  const ShopGatewayAnswer tree =
      CallGateway(*browser, ShopCategoriesRequestJson(memberId), address);
  if (stoppedAtBlock_) return true;
  if (tree.categories.empty()) {
    Log("  店铺没有分类，请用店铺模式采集整个店铺：" + address + "\r\n");
    return true;
  }
  const std::string host = ShopHomeHost(address);
  const std::string scheme = address.substr(0, address.find("://"));
  auto categoryUrl = [&](const GatewayCategory& c) {
    return scheme + "://" + host + "/page/offerlist.htm?catId=" + c.id;
  };
  for (const GatewayCategory& c : tree.categories)
    Log("  店铺分类：" + c.fullName + "（" + std::to_string(c.count) + " 个商品） " +
        categoryUrl(c) + "\r\n");
  const int chosen = host_.ChooseShopCategory(tree.categories);
  if (chosen < 0 || chosen >= static_cast<int>(tree.categories.size())) {
    Log("  请选择一个店铺分类，或输入分类地址后再添加\r\n");
    return true;
  }
  source_.host = host;
  ReadThroughGateway(categoryUrl(tree.categories[static_cast<std::size_t>(chosen)]), text,
                     std::move(browser));
  return true;
}

void Collector::ReadThroughGateway(const std::string& listUrl, const std::string& pageText,
                                   std::unique_ptr<ShopBrowser> browser) {
  const std::string noList = "  店铺页面上没有可识别的宝贝列表：" + listUrl + "\r\n";
  if (!browser) {
    browser = shopBrowsers_ ? shopBrowsers_() : nullptr;
    if (!browser) {
      Log(noList);
      return;
    }
    if (!OpenShopPage(*browser, listUrl)) return;
  }
  ShopListQuery query = ShopListQueryOfAddress(listUrl);
  query.memberId = ShopPageMemberId(pageText);
  ShopGatewayApi api =
      ShopPageUsesShopData(pageText) ? ShopGatewayApi::ShopData : ShopGatewayApi::ModuleAsync;

  query.pageNum = 1;
  ShopGatewayAnswer first = FirstGatewayPage(*browser, query, api, listUrl);
  if (stoppedAtBlock_ || !browserFailure_.empty() || host_.StopRequested()) return;
  if (!first.hasOfferList) {
    Log(noList);
    if (!first.ret.empty()) Log("  店铺接口回答：" + first.ret + "\r\n");
    return;
  }

  const std::string countText = first.offerCount >= 0 ? std::to_string(first.offerCount) : "";
  Log("  共搜索到：" + countText + " 个商品\r\n");
  if (first.offerCount == 0 || (first.offerCount < 0 && first.offers.empty())) {
    Log("  该分类未识别到宝贝！\r\n");
    return;
  }
  const int pages = first.offerCount > 0
                        ? (first.offerCount + kShopGatewayPageSize - 1) / kShopGatewayPageSize
                        : kPagesUntilEmpty;
  const std::string pagesText = first.offerCount > 0 ? std::to_string(pages) : "?";
  if (!BeginPages(pages, pagesText, first.offerCount > 0)) return;
  ReadGatewayPages(*browser, query, api, std::move(first), pagesText, listUrl);
}

ShopGatewayAnswer Collector::FirstGatewayPage(ShopBrowser& browser, const ShopListQuery& query,
                                              ShopGatewayApi& api, const std::string& listUrl) {
  ShopGatewayAnswer first = CallGateway(browser, ShopListRequestJson(api, query), listUrl);
  if (stoppedAtBlock_ || !browserFailure_.empty() || first.hasOfferList) return first;
  // Shops of 2023-24 may still answer only the older interface, and the
  // other way round: one try of the other before giving up.
  const ShopGatewayApi other =
      api == ShopGatewayApi::ModuleAsync ? ShopGatewayApi::ShopData : ShopGatewayApi::ModuleAsync;
  ShopGatewayAnswer second = CallGateway(browser, ShopListRequestJson(other, query), listUrl);
  if (stoppedAtBlock_ || !browserFailure_.empty() || !second.hasOfferList) return first;
  api = other;
  return second;
}

void Collector::ReadGatewayPages(ShopBrowser& browser, ShopListQuery query, ShopGatewayApi api,
                                 ShopGatewayAnswer first, const std::string& pagesText,
                                 const std::string& listUrl) {
  const int firstRead = source_.pagesRead;
  host_.ShowPageProgress(0, source_.lastPage - firstRead);
  while (source_.pagesRead < source_.lastPage && !host_.StopRequested()) {
    const int page = source_.pagesRead + 1;
    ShopGatewayAnswer answer;
    if (page == 1) {
      answer = std::move(first);
    } else {
      // The marketplace locks out readers faster than a person: after each
      // answer a pause of about the page pause, never the same twice.
      PolitePause();
      if (host_.StopRequested()) break;
      query.pageNum = page;
      answer = CallGateway(browser, ShopListRequestJson(api, query), listUrl);
      // The rows of the pages before stay.
      if (stoppedAtBlock_ || !browserFailure_.empty()) return;
    }
    source_.pagesRead = page;
    Log("  线程：1  正在读取宝贝列表 第：  " + std::to_string(page) + " /" + pagesText + " 页\r\n");
    std::vector<ItemRow> rows;
    for (const GatewayOffer& offer : answer.offers)
      rows.push_back(ItemRow{offer.name, offer.price, ItemAddress(install_, offer.id), offer.id});
    AddPageRows(page, rows);
    if (host_.StopRequested()) return;
    if (answer.status != GatewayStatus::Success)
      Log("  店铺接口回答：" + (answer.ret.empty() ? std::string("无") : answer.ret) + "\r\n");
    if (answer.offers.empty()) source_.lastPage = page;  // an empty page ends the list
    PageDone(firstRead);
    host_.ProcessEvents();
  }
}

}  // namespace plexomar
