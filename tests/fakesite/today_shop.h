#pragma once
// A shop of today's marketplace on a FakeSite: its list page holds no offers,
// only the shop's member id and scripts. The page's library
// (window.lib.mtop.request) does the token handshake and signs each call with
// md5(token&t&appKey&data) in the page, and the fake gateway at
// /h5/<api in lower case>/1.0/ checks the signature before it answers with the
// offer list, the category tree, or a refusal; the page then draws cards and a
// pager from the answer, as the real one does.
//
//   TodayShopOptions shop;
//   shop.offers = SampleTodayOffers(75);
//   AddTodayShop(site, shop);          // on every host, or only on shop.host
//
// Risk control: with riskFromPage N, list pages from N on are refused
// (FAIL_SYS_USER_VALIDATE, a challenge address in data.url) until the check
// is passed on the site (/_____tmd_____/verify/, as for the verification page).

#include <string>
#include <vector>

#include "fakesite/fake_site.h"

namespace plexomar::fakesite {

struct TodayOffer {
  std::string id;  // digits
  std::string name;
  std::string price;
  std::string catId;  // the shop's own category
};

struct TodayCategory {
  std::string id;
  std::string name;
};

struct TodayShopOptions {
  std::string host;  // "" : every host; else only this host name (no port)
  std::string memberId = "b2b-2206today0001";
  std::vector<TodayOffer> offers;
  std::vector<TodayCategory> categories;
  bool olderApi = false;  // the shop answers only mtop.1688.shop.data.get (wpOfferColumn)
  int riskFromPage = 0;   // 0: never; else list pages from this one on need the check
};

/// Offers 800000000001… with names and prices, spread over three categories
/// ("c1", "c2", "c3", one after the other).
std::vector<TodayOffer> SampleTodayOffers(int count);
std::vector<TodayCategory> SampleTodayCategories();

void AddTodayShop(FakeSite& site, TodayShopOptions options);

}  // namespace plexomar::fakesite
