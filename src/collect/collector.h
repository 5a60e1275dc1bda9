#pragma once
// AddToList, the command behind "添加到列表": one item page becomes one row; a
// category or shop address starts an enumeration that reads the list pages
// and adds one row per item found.
//
// Contract with the host:
// - every line goes through AppendLog, beginning with TimeText();
// - a step that finds nothing writes one failure line and changes no row;
// - while an enumeration runs (SetCollecting(true) … SetCollecting(false)) a
//   second AddToList is refused with a log line, and the mode that started it
//   is kept even when the navigation bar changes meanwhile;
// - StopRequested ends an enumeration after the current pass or page;
// - after each list page's rows, KeepRows (so a front end writing a file has
//   every row read so far on the disk), then the progress line;
// - a browser that stops answering (gone or hung) ends the add with a line
//   naming why; the rows of the pages before stay (BrowserFailure).

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "collect/collect_host.h"
#include "collect/page_loader.h"
#include "collect/shop_browser.h"
#include "model/collection_mode.h"
#include "model/install_settings.h"
#include "pages/listing_source.h"
#include "pages/shop_gateway_answer.h"
#include "web/request_limits.h"

namespace plexomar {

/// A request returning the body with its Content-Type.
using TypedPageFetch = std::function<FetchedPage(const std::string& url)>;

/// The requests of the single-item add; empty functions fetch nothing.
struct ItemFetchers {
  TypedPageFetch http;  // tried first
  TypedPageFetch com;   // when the first gave zero bytes
};

class Collector {
 public:
  Collector(CollectHost& host, PageBrowser& browser, InstallSettings install, ItemFetchers fetchers,
            PageFetch loaderFallback);

  /// The click on "添加到列表" with the address box's text.
  void AddToList(const std::string& addressBoxText);

  /// The requests of the next single adds (a front end gives each add requests it can cancel).
  void SetItemFetchers(ItemFetchers fetchers) { fetchers_ = std::move(fetchers); }

  /// Today's shop pages load their offers from the gateway through a browser;
  /// without a factory such a page is reported as holding no known list.
  void SetShopBrowserFactory(ShopBrowserFactory factory) { shopBrowsers_ = std::move(factory); }

  /// What the last add read: rows it added, offers the list already held,
  /// offers it met twice (a shop repeats an item on two pages), offers of a
  /// page read that a stop left out.
  struct Counts {
    int added = 0;
    int inList = 0;
    int repeated = 0;
    int leftByStop = 0;
  };
  const Counts& LastCounts() const { return found_.counts; }

  bool Collecting() const { return collecting_; }
  /// The last add ended at a verification page the host did not get passed
  /// (the rows added before it stay).
  bool StoppedAtBlock() const { return stoppedAtBlock_; }
  /// Why the last add ended because its shop browser gave no answer ("" when
  /// it did not); the rows added before stay.
  const std::string& BrowserFailure() const { return browserFailure_; }
  const ListingSource& Source() const { return source_; }

 private:
  void AddSingleItem(const std::string& address);
  /// The log line that says why a single add found no item on its page.
  void LogWhyNoItem(const std::string& address, const FetchedPage& page, RequestFailure failure);
  void AddCategory(const std::string& address);
  void AddShop(const std::string& address);
  void StartEnumeration(CollectionMode mode, const std::string& address);
  void ReadListingPages(CollectionMode mode);
  /// The enumeration's page range, 1 to lastPage, with its log line; past 35
  /// pages the host is asked for a range when the total is known (else the
  /// pages are read until one comes back empty). False: no range.
  bool BeginPages(int lastPage, const std::string& pagesText, bool totalKnown);
  /// Adds the rows of list page `page` that neither the list nor this
  /// enumeration holds yet, with the page's count line.
  void AddPageRows(int page, const std::vector<ItemRow>& rows);
  /// After a page's rows: the list's count line and the progress; after the
  /// last page, what the enumeration added and skipped.
  void PageDone(int firstRead);
  /// The pause between one list page's answer and the next request: the
  /// host's page pause and a random part of up to half of it on top.
  void PolitePause();
  std::string LoadPage(const std::string& url);
  /// Today's shop page (no offers in its HTML): the offer lists come page by
  /// page from the gateway answers that the page's library receives.
  /// browser: one already open on a page of the shop (nullptr: started here).
  void ReadThroughGateway(const std::string& listUrl, const std::string& pageText,
                          std::unique_ptr<ShopBrowser> browser = nullptr);
  /// A shop's home in the list mode: the categories of today's shop to choose
  /// from, then the chosen one is read. False when the page is not such a shop.
  bool ChooseShopCategory(const std::string& address);
  /// Opens address in the browser with its log lines; false (logged) when it cannot.
  bool OpenShopPage(ShopBrowser& browser, const std::string& address);
  /// Page 1 of the list by the API the page names, else by the other one.
  /// api becomes the one that answered with a list.
  ShopGatewayAnswer FirstGatewayPage(ShopBrowser& browser, const ShopListQuery& query,
                                     ShopGatewayApi& api, const std::string& listUrl);
  /// Every page of the range, page 1 being first, at the pace of list pages;
  /// pagesText is the shop's page count as the log lines name it.
  void ReadGatewayPages(ShopBrowser& browser, ShopListQuery query, ShopGatewayApi api,
                        ShopGatewayAnswer first, const std::string& pagesText,
                        const std::string& listUrl);
  /// One list page from the gateway: retries a token handshake, lets the host
  /// pass a risk-control check; stoppedAtBlock_ when it cannot, browserFailure_
  /// when the browser gave no answer at all.
  ShopGatewayAnswer CallGateway(ShopBrowser& browser, const std::string& requestJson,
                                const std::string& listUrl);
  /// read() again after each verification page the host lets the user pass;
  /// "" once it does not (StoppedAtBlock).
  std::string UnlessBlocked(const std::string& url, const std::function<std::string()>& read);
  void Log(const std::string& message);

  struct CollectingScope;  // collecting_ and the host's flag for the scope's life

  CollectHost& host_;
  PageBrowser& browser_;
  InstallSettings install_;
  ItemFetchers fetchers_;
  PageFetch loaderFallback_;
  ShopBrowserFactory shopBrowsers_;
  ListingSource source_;
  struct Found {
    std::unordered_set<std::string> ids;
    int read = 0;  // offers on the pages read, known or not
    Counts counts;
    bool totalKnown = true;
    std::chrono::steady_clock::time_point started;
  };
  Found found_;  // of the add running, or the last one
  bool collecting_ = false;
  bool stoppedAtBlock_ = false;
  std::string browserFailure_;
  std::minstd_rand pauseSpread_{std::random_device{}()};
};

}  // namespace plexomar
