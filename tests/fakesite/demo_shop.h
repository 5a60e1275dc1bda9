#pragma once
// The demo shop: a small marketplace of its own on a FakeSite, so anyone can
// try the whole flow offline (add the shop, a category or an item, generate
// both package formats) and the benchmarks run the full pipeline on pages of
// the real shape: list pages in the four layouts, item pages with price
// ranges, SKU maps and SKU pictures, descriptions with images, main images,
// the category search, the publish page with its attribute levels and the
// category property lists.
//
//   FakeSite site;
//   AddDemoShop(site);            // before or after Start()
//   site.Start(8080);
//   DemoInstallIni(site.BaseUrl())  -> options/install.ini text
//   DemoShopAddress(site.port())    -> "http://localhost:8080/" (the shop)
//
// The shop is reached as "localhost": the program takes an address whose host
// is the item-detail host for a single item, so the shop needs a host name of
// its own while every service stays on 127.0.0.1.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fakesite/fake_site.h"
#include "fakesite/today_shop.h"

namespace plexomar::fakesite {

struct DemoShopOptions {
  int items = 36;                     // offers in the shop
  int listPageSize = 9;               // offers per list page; pages cycle the four layouts
  int descriptionImages = 4;          // images in each description
  int mainImages = 5;                 // main images of each item page
  std::size_t imageBytes = 8 * 1024;  // size of every image served
  std::size_t itemPageBytes = 0;      // item pages padded to at least this size (0: as built)
  std::size_t propertyListBytes = 0;  // property lists padded to this size (0: as built)
  // Saved real item pages (offer-<id>-*.html) served at /offer/<id>.html, their
  // picture and description hosts pointed at this site ("" : none).
  std::filesystem::path savedPages;
  // Pictures used more than once, as shops do: every description opens with
  // the shop's banner, and each item's first SKU picture is its first main image.
  bool sharedPictures = false;
  // Pictures of every kind a picture host and shops serve, all under ".jpg"
  // addresses: WebP, BMP, PNG with transparency, JPEG and GIF, 640 × 480 or
  // 480 × 640. Item pages name the main images as the host's thumbnails
  // ("….jpg_400x400.jpg"), which answer 160 × 120 JPEGs.
  bool mixedPictures = false;
};

/// A change of one item at the source, as its page shows it from then on
/// (watching the source is tried against it). Set over HTTP:
///   GET
///   /_fake/offer/<id>?price=P&stock=N&title=T&drop_values=K&add_value=V&gone=404|page|status|no
/// price: the item's base price (every SKU and tier follows it); stock: every
/// SKU's stock; drop_values: the last K values of the pictured sales
/// attribute go (their SKUs with them); add_value (repeatable): a value (and
/// its SKUs) is added; gone: the page answers 404, or the take-down page, or
/// (status) a page of today's layout whose data still reads but names the
/// offer no longer published;
/// reset=1 first forgets the item's earlier changes. A parameter replaces
/// its earlier value; add_value adds to the earlier ones.
struct DemoItemChange {
  std::optional<double> price;
  std::optional<long> stock;
  std::string title;
  int dropValues = 0;
  std::vector<std::string> addValues;
  enum class Gone { No, NotFound, TakeDownPage, Status } gone = Gone::No;
};

/// Registers every route of the demo shop on the site.
void AddDemoShop(FakeSite& site, const DemoShopOptions& options = {});

/// Offer ids of the shop in list order (digits).
std::vector<std::string> DemoOfferIds(const DemoShopOptions& options = {});

/// Offer ids of the items in today's page layouts (2024 context, __INIT_DATA):
/// range- and SKU-priced, one and two axes, with and without SKU pictures.
/// They are on the shop's home page but not in its lists.
std::vector<std::string> DemoCurrentLayoutOfferIds();

/// The shop's own address for "添加到列表" in the shop mode.
std::string DemoShopAddress(int port);

/// The demo shop's items as a shop of today's marketplace (offers loaded by
/// the page's script from the gateway), reached on the host "today.localhost".
TodayShopOptions DemoTodayShop(const DemoShopOptions& options = {});
/// "http://today.localhost:PORT/"
std::string DemoTodayShopAddress(int port);

/// Text of an options/install.ini that points every service at baseUrl.
std::string DemoInstallIni(const std::string& baseUrl);

}  // namespace plexomar::fakesite
