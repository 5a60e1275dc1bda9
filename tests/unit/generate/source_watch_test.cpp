// Watching the source: what counts as a change between a snapshot and the
// item read today, the store's round trip and its recovery from a damaged
// file, and what a check keeps of the items it could or could not read.
#include "generate/source_watch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "generate/source_store.h"
#include "support/test_support.h"

namespace plexomar {
namespace {

// The stored side of the comparisons below. Its quantity equals the sum of the two SKU stocks, 100
// + 200 = 300, so a test that changes one SKU's stock can predict the item's new total.
SourceSnapshot Item() {
  SourceSnapshot s;
  s.offerId = "610000000001";
  s.address = "http://127.0.0.1/offer/610000000001.html";
  s.title = "纯棉T恤";
  s.price = "10.00";
  s.listingPrice = "10.00";
  s.quantity = "300";
  s.skus = {{"白色/S", "10.00", "100"}, {"白色/M", "12.00", "200"}};
  return s;
}

// One edit to a fresh Item() and the changes it must produce, as kind, before text and after text.
// The edit is a plain function pointer, so the lambdas in the table cannot capture anything.
struct ChangeCase {
  const char* name;
  void (*change)(SourceSnapshot& now);
  std::vector<std::tuple<SourceChangeKind, std::string, std::string>> expected;
};

TEST(CompareSnapshots, FindsEachKindOfChange) {
  using K = SourceChangeKind;
  // The item stock being compared is the sum of the SKU stocks, not the quantity field: no edit
  // here touches quantity, which stays "300", yet 100 + 2000 comes out as "2100" and two zeros as
  // "0".
  const ChangeCase cases[] = {
      {"nothing", [](SourceSnapshot&) {}, {}},
      {"same price written otherwise", [](SourceSnapshot& s) { s.price = "10"; }, {}},
      {"item price",
       [](SourceSnapshot& s) { s.price = "11.50"; },
       {{K::Price, "10.00", "11.50（售价 23.00）"}}},
      {"SKU price",
       [](SourceSnapshot& s) { s.skus[1].price = "13.00"; },
       {{K::SkuPrice, "白色/M 12.00（售价 24.00）", "白色/M 13.00（售价 26.00）"}}},
      {"title", [](SourceSnapshot& s) { s.title = "新款T恤"; }, {{K::Title, "纯棉T恤", "新款T恤"}}},
      {"gone",
       [](SourceSnapshot& s) {
         s.gone = true;
         s.goneReason = "宝贝不存在或已下架";
         s.price = "99";  // a gone item's other values say nothing
       },
       {{K::Gone, "在售", "宝贝不存在或已下架"}}},
      {"whole item sold out: no SKU lines besides",
       [](SourceSnapshot& s) { s.skus[0].stock = s.skus[1].stock = "0"; },
       {{K::SoldOut, "300", "0"}}},
      {"one SKU sold out, the item's stock within the threshold",
       [](SourceSnapshot& s) { s.skus[0].stock = "0"; },
       {{K::SoldOut, "白色/S 100", "白色/S 0"}}},
      {"stock beyond the threshold",
       [](SourceSnapshot& s) { s.skus[1].stock = "2000"; },
       {{K::Stock, "300", "2100"}}},
      {"stock change at the threshold is not one",
       [](SourceSnapshot& s) { s.skus[1].stock = "50"; },
       {}},
      {"SKUs by their value texts",
       [](SourceSnapshot& s) {
         s.skus.erase(s.skus.begin());
         // The swap takes the total from 300 to 200, a third less and so within the threshold,
         // which is why no stock line is expected. The new SKU's zero stock does not count as
         // selling out either.
         s.skus.push_back({"白色/L", "12.00", "0"});
       },
       {{K::SkuRemoved, "白色/S", ""}, {K::SkuAdded, "", "白色/L"}}},
  };
  // Doubling makes the listing price in brackets differ from the source price: 11.50 must be
  // followed by 23.00, so mixing the two up would show.
  SellerRules doubling;
  doubling.priceMultiply = 2;
  for (const ChangeCase& c : cases) {
    SourceSnapshot now = Item();
    c.change(now);
    // The 50 is a percentage of the old stock, and a change has to exceed it: 300 to 150 is
    // exactly half and stays silent, while 300 to 2100 is reported.
    const auto changes = CompareSnapshots(Item(), now, doubling, 50);
    std::vector<std::tuple<SourceChangeKind, std::string, std::string>> got;
    for (const SourceChange& change : changes) {
      got.emplace_back(change.kind, change.before, change.after);
      EXPECT_EQ(change.offerId, "610000000001") << c.name;
      EXPECT_EQ(change.address, Item().address) << c.name;
    }
    // Whole vectors are compared, so an extra change or a different order fails too; the SKU swap
    // expects the removal before the addition.
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(CompareSnapshots, GoneItemsAreReportedOnceAndWhenTheyComeBack) {
  SourceSnapshot gone = Item();
  gone.gone = true;
  gone.goneReason = "宝贝不存在或已下架";
  // Gone in both snapshots means the disappearance is not news any more, so nothing is reported
  // again.
  EXPECT_TRUE(CompareSnapshots(gone, gone, {}, 50).empty());
  const auto back = CompareSnapshots(gone, Item(), {}, 50);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].kind, SourceChangeKind::BackOnSale);
}

TEST(CompareReadings, KeepsWhatCouldNotBeReadAndListsOnlyChangedItemsOnSale) {
  SourceSnapshot a = Item(), b = Item(), c = Item(), d = Item();
  b.offerId = "2";
  c.offerId = "3";
  d.offerId = "4";
  // An old change time, so that the 1000 expected further down proves the check replaced it.
  a.changedAt = 5;
  // The four stored items end differently: a is read, b is gone, c failed and d has no entry in
  // this map. That is why the four counters below must each be 1.
  std::map<std::string, SourceReading> readings;
  SourceReading read;
  read.outcome = SourceReading::Outcome::Read;
  read.now = Item();
  read.now.price = "20.00";
  readings[a.offerId] = read;
  readings["2"].outcome = SourceReading::Outcome::Gone;
  readings["2"].reason = "宝贝不存在或已下架";
  readings["3"].outcome = SourceReading::Outcome::Failed;  // "4" was never read
  SellerRules plusOne;
  plusOne.priceAdd = 1;
  const SourceComparison result = CompareReadings({a, b, c, d}, readings, plusOne, 50, 1000);
  // The second item changed as well, but it is gone, so it appears among the changes and not in
  // this list.
  EXPECT_EQ(result.changedOnSale, std::vector<std::string>{a.offerId});
  ASSERT_EQ(result.changes.size(), 2u);
  EXPECT_EQ(result.changes[0].after, "20.00（售价 21.00）");
  EXPECT_EQ(result.changes[1].kind, SourceChangeKind::Gone);
  EXPECT_EQ(result.read, 1);
  EXPECT_EQ(result.gone, 1);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.unchecked, 1);
  ASSERT_EQ(result.updated.size(), 2u);  // neither the failed nor the unread one
  EXPECT_EQ(result.updated[0].price, "20.00");
  // The reading still carries the listing price 10.00 from Item(); the comparison works it out
  // again from the new price, 20.00 + 1.
  EXPECT_EQ(result.updated[0].listingPrice, "21.00");
  EXPECT_EQ(result.updated[0].address, a.address);
  EXPECT_EQ(result.updated[0].checkedAt, 1000);
  EXPECT_EQ(result.updated[0].changedAt, 1000);
  EXPECT_TRUE(result.updated[1].gone);
  // The reading of a gone item was given only a reason, so the title has to come from the stored
  // snapshot.
  EXPECT_EQ(result.updated[1].title, b.title);
}

TEST(SnapshotOfPage, TakesTheTypedPageBeforeTheRules) {
  ItemPage page;
  page.layout = ItemPageLayout::Context;
  page.title = "\"新款\" T恤";
  page.referencePrice = "9.00";
  page.quantity = "30";
  page.skus = {{"红色", "XL", true, "", "10", "", ""},
               {"蓝色", "", false, "12.50", "20", "", ""},
               {"绿色", "", false, "11.00", "20", "", ""},
               {"白色", "", false, "", "20", "", ""}};
  SellerRules rules;
  rules.priceAdd = 3;
  const SourceSnapshot s = SnapshotOfPage("1", page, rules);
  EXPECT_EQ(s.title, "\"新款\" T恤");
  EXPECT_EQ(s.price, "11.00");  // the last SKU with a price of its own, as the package's
  EXPECT_EQ(s.listingPrice, "14.00");
  ASSERT_EQ(s.skus.size(), 4u);
  // A SKU without a price of its own keeps an empty price instead of taking the item's. Two values
  // are joined with a slash; the next SKU has one value and gets no slash.
  EXPECT_EQ(s.skus[0], (SourceSku{"红色/XL", "", "10"}));
  EXPECT_EQ(s.skus[1].values, "蓝色");
  // With no SKU left to supply a price, the page's reference price is used.
  page.skus.clear();
  EXPECT_EQ(SnapshotOfPage("1", page, {}).price, "9.00");
}

TEST(SourceStore, KeepsSnapshotsWithTheirSkusAndTheLatestChange) {
  test::TempDir dir;
  const auto path = dir.path() / "sources.db";
  SourceSnapshot a = Item();
  a.changedAt = 50;
  a.format = PackageFormat::BusinessAssistant;
  a.rules = "price_add=1\n";
  {
    auto store = SourceStore::Open(path).store;
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->Save({a}));
    SourceSnapshot rewritten = a;  // a run's snapshot: no change time of its own
    // Saving the same offer again replaces its SKUs, but a change time of 0 leaves the stored 50
    // in place. One SKU is dropped so that a leftover row would show when loading.
    rewritten.changedAt = 0;
    rewritten.skus.pop_back();
    ASSERT_TRUE(store->Save({rewritten}));
  }
  auto opened = SourceStore::Open(path);
  EXPECT_TRUE(opened.note.empty());
  const auto loaded = opened.store->Load();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].changedAt, 50);
  EXPECT_EQ(loaded[0].skus, std::vector<SourceSku>{a.skus[0]});
  EXPECT_EQ(loaded[0].format, PackageFormat::BusinessAssistant);
  EXPECT_EQ(loaded[0].rules, a.rules);
  EXPECT_TRUE(opened.store->Remove({a.offerId}));
  EXPECT_TRUE(opened.store->Load().empty());
}

TEST(SourceStore, SetsADamagedOrForeignFileAsideAndStartsAnew) {
  const std::function<void(const std::filesystem::path&)> spoilers[] = {
      [](const std::filesystem::path& p) { test::WriteFileBytes(p, std::string(5000, 'x')); },
      [](const std::filesystem::path& p) {
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        // This spoiler makes a valid SQLite file with a table and user_version that are not the
        // store's own, whereas the first one writes bytes that are no database at all.
        sqlite3_exec(db, "CREATE TABLE other(x); PRAGMA user_version=7;", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
      },
  };
  for (const auto& spoil : spoilers) {
    // A new folder for each round, so the .damaged file found below can only come from this round.
    test::TempDir dir;
    const auto path = dir.path() / "sources.db";
    spoil(path);
    auto opened = SourceStore::Open(path);
    ASSERT_TRUE(opened.store);
    EXPECT_NE(opened.note, "");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "sources.db.damaged"));
    EXPECT_TRUE(opened.store->Save({Item()}));
    EXPECT_EQ(opened.store->Load().size(), 1u);
  }
}

TEST(SourceRecorder, WritesWhatWasRememberedBeforeItEnds) {
  test::TempDir dir;
  const auto path = dir.path() / "sources.db";
  {
    // Nothing asks the recorder to write; leaving this block must be enough to get all 50
    // snapshots on disk before the file is opened again.
    SourceRecorder recorder(path);
    for (int i = 0; i < 50; ++i) {
      SourceSnapshot s = Item();
      // The store keeps one snapshot per offer id, so without distinct ids the 50 would collapse
      // into one.
      s.offerId = std::to_string(i);
      recorder.Remember(std::move(s));
    }
  }
  EXPECT_EQ(SourceStore::Open(path).store->Load().size(), 50u);
}

}  // namespace
}  // namespace plexomar
