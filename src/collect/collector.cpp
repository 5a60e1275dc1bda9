#include "collect/collector.h"

#include "collect/address_recognition.h"
#include "pages/listing_page.h"
#include "collect/page_range.h"
#include "web/encoding.h"
#include "web/request_limits.h"
#include "web/text_utils.h"
#include "web/verification_page.h"

namespace plexomar {

Collector::Collector(CollectHost& host, PageBrowser& browser, InstallSettings install,
                     ItemFetchers fetchers, PageFetch loaderFallback)
    : host_(host),
      browser_(browser),
      install_(std::move(install)),
      fetchers_(std::move(fetchers)),
      loaderFallback_(std::move(loaderFallback)) {}

void Collector::Log(const std::string& message) { host_.AppendLog(host_.TimeText() + message); }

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
  RequestProblem problem = RequestProblem::None;
  const std::string text = UnlessBlocked(address, [&] {
    FetchedPage page = fetchers_.http ? fetchers_.http(address) : FetchedPage{};
    problem = LastRequestProblem();
    if (page.bytes.empty() && fetchers_.com) page = fetchers_.com(address);
    return PageText(page.bytes, page.contentType);
  });
  if (stoppedAtBlock_) return;
  const ItemPageFields fields = ParseItemPage(text);
  if (!fields.Recognised()) {
    Log("  地址输入不正确，未识别到宝贝！\r\n");
    // A page that never came whole is no fault of the address: say why.
    if (problem == RequestProblem::TimedOut || problem == RequestProblem::TooLarge)
      Log("  详情页请求已放弃：" + RequestProblemText(problem) + "\r\n");
    return;
  }
  host_.AppendRow(ItemRow{fields.title, fields.price, address, fields.offerId});
  host_.ShowRowCount(host_.RowCount());
}

void Collector::AddCategory(const std::string& address) {
  const CategoryAddress category = RecognizeCategoryAddress(address);
  source_.kind = category.kind;
  source_.key = category.key;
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
  struct CollectingScope {
    Collector& c;
    explicit CollectingScope(Collector& owner) : c(owner) {
      c.collecting_ = true;
      c.host_.SetCollecting(true);
    }
    ~CollectingScope() {
      c.collecting_ = false;
      c.host_.SetCollecting(false);
    }
  } scope(*this);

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
  Log("  共搜索到：" + counts.countText + " 个商品\r\n");
  std::string pages = counts.pageCountText;
  if (TextToInt(pages) == 0) {
    if (counts.secondCountText == "0") {
      Log("  该分类未识别到宝贝！\r\n");
      return;
    }
    pages = "1";
  }
  Log("  宝贝页码从第 1 页到第  " + pages + "  页下载，总页码数是 " + pages + " 页！\r\n");
  source_.lastPage = TextToInt(pages);
  source_.pagesRead = 0;
  if (source_.lastPage > kPagesWithoutRange && !host_.AskPageRange(source_)) return;
  ReadListingPages(mode);
}

void Collector::ReadListingPages(CollectionMode mode) {
  const int firstRead = source_.pagesRead;
  host_.ShowPageProgress(0, source_.lastPage - firstRead);
  while (source_.pagesRead < source_.lastPage && !host_.StopRequested()) {
    const int page = source_.pagesRead + 1;
    const std::string text = LoadPage(ListPageAddress(mode, source_, page));
    if (stoppedAtBlock_) return;  // the rows of the pages before stay
    source_.pagesRead = page;
    host_.ProcessEvents();
    Log("  线程：1  正在读取宝贝列表 第：  " + std::to_string(page) + " /" +
        std::to_string(source_.lastPage) + " 页\r\n");
    for (const ItemRow& row : ParseListingPage(text).rows) {
      host_.AppendRow(row);
      host_.ProcessEvents();
    }
    const int rows = host_.RowCount();
    Log("  线程：1  读取成功，成功提取了：  " + std::to_string(rows) + "  个宝贝\r\n");
    host_.ShowRowCount(rows);
    host_.ShowPageProgress(source_.pagesRead - firstRead, source_.lastPage - firstRead);
    if (source_.pagesRead == source_.lastPage)
      Log("  宝贝下载完成 【共提取了：  " + std::to_string(rows) + "  个宝贝】\r\n");
    host_.ProcessEvents();
  }
}

}  // namespace plexomar
