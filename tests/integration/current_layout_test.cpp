// Item pages of the marketplace's current layouts through whole generation
// runs against the fake marketplace: the two real saved pages and the demo
// shop's items of both layouts, both package formats read back field by
// field, the single-item add, and a page whose data object is cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "collect/address_recognition.h"
#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"
#include "generate/generation_run.h"
#include "generate/package_check.h"
#include "generate/package_writer.h"
#include "support/recording_run_host.h"
#include "support/test_support.h"
#include "web/encoding.h"
#include "web/http_client.h"

namespace plexomar {
namespace {

using namespace std::chrono_literals;

constexpr const char* kContextId = "823801520021";
constexpr const char* kInitDataId = "775610063728";

std::filesystem::path SavedPages() { return test::TestDataDir() / "generate" / "current"; }

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  return done();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Main images and SKU pictures of a picture field ("name:kind:index:…|;" entries).
std::pair<int, int> PictureKinds(const std::string& field) {
  int main = 0, sku = 0;
  for (std::size_t start = 0, end; (end = field.find("|;", start)) != std::string::npos;
       start = end + 2) {
    const std::string entry = field.substr(start, end - start);
    const std::size_t colon = entry.find(':');
    const std::string kind = entry.substr(colon + 1, entry.find(':', colon + 1) - colon - 1);
    main += kind == "1";
    sku += kind == "2";
  }
  return {main, sku};
}

// A quoted field of the Business Assistant package as its text.
std::string Unquoted(std::string field) {
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
  field = field.substr(1, field.size() - 2);
  for (std::size_t at = field.find("\"\""); at != std::string::npos;
       at = field.find("\"\"", at + 1))
    field.erase(at, 1);
  return field;
}

// Every SKU entry of skuProps names a property value, no two the same, and
// values (the custom values and aliases) keep the page's texts.
void ExpectEverySkuItsOwnValue(const std::string& skuProps, const std::string& values,
                               const std::vector<std::string>& texts) {
  std::vector<std::string> entries;
  for (std::size_t at = skuProps.find("::"); at != std::string::npos;
       at = skuProps.find("::", at + 2)) {
    const std::size_t next = skuProps.find("::", at + 2);
    std::string props = skuProps.substr(at + 2, next == std::string::npos ? std::string::npos
                                                                          : next - at - 2);
    props = props.substr(0, props.rfind(';') + 1);  // the next entry's price:stock goes
    EXPECT_NE(props.find(':'), std::string::npos) << skuProps;
    entries.push_back(props);
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end()) << skuProps;
  for (const std::string& text : texts)
    EXPECT_NE(values.find(":" + text + ";"), std::string::npos) << text << "\n" << values;
}

// A real page as a browser saves it: inline stylesheets whose
// "filter: alpha(opacity=50)" holds "city=" with no quote after it, placed
// before the page's own location meta where it has one.
std::string BrowserSaved(const std::string& name) {
  std::string page = test::ReadFileBytes(SavedPages() / name);
  const std::string css =
      "<style>.mod-gallery .mask{filter: alpha(opacity=50);opacity:.5}</style>\n";
  const std::size_t meta = page.find("<meta name=\"location\"");
  page.insert(meta != std::string::npos ? meta : page.find("</head>"), css);
  return page;
}

class CurrentLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakesite::DemoShopOptions options;
    options.items = 3;
    options.savedPages = SavedPages();
    fakesite::AddDemoShop(*site_, options);
    // A 2024 page whose data object ends in the middle.
    site_->Get("/offer/9001\\.html", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(
          "<html><head><meta charset=\"utf-8\"></head><body><script>window.context=(function(b,d)"
          "{return d})(window.contextPath,{\"result\":{\"global\":{\"globalData\":{\"model\":"
          "{\"offerDetail\":{\"subject\":\"半截",
          "text/html; charset=utf-8");
    });
    for (const auto& [id, name] : {std::pair{"9101", "offer-823801520021-context-2024.html"},
                                   std::pair{"9102", "offer-775610063728-initdata-2025.html"}}) {
      // Its pictures come from this site (an item without its main pictures
      // is not written).
      site_->Get(std::string("/offer/") + id + "\\.html",
                 [this, page = BrowserSaved(name)](const fakesite::Request&,
                                                   fakesite::Response& res) {
                   std::string text = page;
                   for (const std::string host : {"https://cbu01.alicdn.com", "http://cbu01.alicdn.com"})
                     for (std::size_t at = text.find(host); at != std::string::npos;
                          at = text.find(host, at))
                       text.replace(at, host.size(), site_->BaseUrl());
                   res.set_content(text, "text/html; charset=utf-8");
                 });
    }
    ASSERT_TRUE(site_->Start());
    const std::string base = site_->BaseUrl();
    for (std::string* host : {&install_.itemDetail, &install_.tmallDetail, &install_.categorySearch,
                              &install_.offerPublish, &install_.spuLevel, &install_.openProps})
      *host = base;
    install_.securityCheck = "127.0.0.1";
  }
  void TearDown() override { site_->Stop(); }

  static std::vector<ItemRow> Rows() {
    std::vector<ItemRow> rows = {{"real 2024", "", "", kContextId},
                                 {"real init", "", "", kInitDataId},
                                 {"broken", "", "", "9001"}};
    for (const std::string& id : fakesite::DemoCurrentLayoutOfferIds())
      rows.push_back({"demo " + id, "", "", id});
    return rows;
  }

  // Runs the list (with the cut page) to a package; the package's bytes.
  std::string Generate(PackageFormat format, test::RecordingRunHost& host,
                       std::vector<ItemRow> rows = Rows()) {
    host.rows = std::move(rows);
    host.settings.packageFormat = format;
    const std::string path =
        (dir_.path() / (format == PackageFormat::TaobaoCsv ? "p5.csv" : "p4.csv")).string();
    host.path = path;  // the run empties it once the package is written
    GenerationRun run(host, install_);
    EXPECT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
    EXPECT_TRUE(WaitFor([&] { return host.Ended(); }));
    EXPECT_TRUE(run.WaitForWorkers());
    const PackageReport report = CheckPackageFile(path);
    for (const auto& issue : report.issues)
      EXPECT_NE(issue.severity, PackageIssue::Severity::Error)
          << issue.record << ": " << issue.message;
    // The cut page fails with its reason; every other item is written.
    EXPECT_EQ(host.totals.failures, 1);
    EXPECT_EQ(host.totals.failureReasons.size(), 1u);
    for (const auto& [reason, count] : host.totals.failureReasons)
      EXPECT_EQ(reason.rfind("页面数据无法读取（", 0), 0u) << reason;
    return test::ReadFileBytes(path);
  }

  std::unique_ptr<fakesite::FakeSite> site_ = std::make_unique<fakesite::FakeSite>();
  InstallSettings install_;
  test::TempDir dir_;
};

TEST_F(CurrentLayoutTest, TaobaoPackageHoldsEveryField) {
  test::RecordingRunHost host;
  const std::string bytes = Generate(PackageFormat::TaobaoCsv, host);
  EXPECT_EQ(host.totals.successes, 6);

  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(test::ParseCsvRecords(GbkToUtf8(bytes), rows));
  ASSERT_GE(rows.size(), 3u);
  std::map<std::string, std::map<std::string, std::string>> byId;
  for (std::size_t i = 3; i < rows.size(); ++i) {
    std::map<std::string, std::string> fields;
    for (std::size_t k = 0; k < rows[1].size() && k < rows[i].size(); ++k)
      fields[rows[1][k]] = rows[i][k];
    byId[fields["num_id"]] = fields;
  }

  ASSERT_TRUE(byId.count(kContextId));
  auto& context = byId[kContextId];
  EXPECT_EQ(context["title"], "大枣红枣新疆原产个头大带皮灰枣干果250克1斤批发骏枣干货包邮");
  EXPECT_EQ(context["num"], "188537");
  EXPECT_EQ(context["location_state"], "山东");
  EXPECT_EQ(context["location_city"], "济宁");
  EXPECT_EQ(context["price"], "4.60");  // as the older pages: the last SKU's own price
  // Nine SKUs, each with its own price and stock, in reverse page order.
  EXPECT_EQ(Count(context["skuProps"], "::"), 9u);
  EXPECT_EQ(context["skuProps"].rfind("4.60:22389::", 0), 0u);
  EXPECT_NE(context["skuProps"].find("3.80:23235::"), std::string::npos);
  // The "包装规格" axis has no property of its own: each SKU keeps its value
  // text as a custom value of the category's free sales property.
  ExpectEverySkuItsOwnValue(context["skuProps"], context["input_custom_cpv"] + context["propAlias"],
                            {"若羌枣一级250克（走亲访友）", "和田枣四级500克（电商引流）"});
  EXPECT_EQ(PictureKinds(context["picture"]), std::make_pair(5, 0));  // main images only
  EXPECT_NE(context["cateProps"], "");
  EXPECT_NE(context["inputValues"].find("鹤来香"), std::string::npos);
  EXPECT_NE(context["foodparame"].find("prd_license_no:SC10137082707098"), std::string::npos);
  EXPECT_NE(context["description"].find("<img"), std::string::npos);  // answered as plain HTML
  EXPECT_NE(context["cid"], "");

  {
    ASSERT_TRUE(byId.count(kInitDataId));
    auto& init = byId[kInitDataId];
    EXPECT_EQ(init["title"], "源头厂家中式国风玉石旗袍纽扣算盘扁珠扣子唐装汉服复古铜脚纽扣");
    EXPECT_EQ(init["num"], "154086815");
    EXPECT_EQ(init["price"], "0.55");
    EXPECT_EQ(init["location_state"], "浙江");
    EXPECT_EQ(init["location_city"], "温州");
    EXPECT_EQ(Count(init["skuProps"], "::"), 13u);
    EXPECT_NE(init["skuProps"].find("0.55:3::"), std::string::npos);
    ExpectEverySkuItsOwnValue(init["skuProps"], init["input_custom_cpv"] + init["propAlias"],
                              {"粉加绿10MM"});
    EXPECT_EQ(PictureKinds(init["picture"]), std::make_pair(5, 13));  // every SKU value's picture
    EXPECT_NE(init["inputValues"].find("玉石"), std::string::npos);
    EXPECT_NE(init["description"].find("<img"), std::string::npos);  // the offer_details script
  }

  // The demo items: range-priced SKUs take the first tier's price; a sold-out
  // SKU stays; pictures only where the axis has them.
  const std::vector<std::string> demo = fakesite::DemoCurrentLayoutOfferIds();
  ASSERT_EQ(demo.size(), 4u);
  for (const std::string& id : demo) ASSERT_TRUE(byId.count(id)) << id;
  EXPECT_EQ(byId[demo[0]]["price"], "30.00");
  EXPECT_EQ(Count(byId[demo[0]]["skuProps"], "30.00:"), 12u);
  EXPECT_NE(byId[demo[0]]["skuProps"].find("30.00:0::"), std::string::npos);
  EXPECT_EQ(PictureKinds(byId[demo[0]]["picture"]), std::make_pair(5, 3));
  EXPECT_EQ(byId[demo[0]]["location_state"], "浙江");
  EXPECT_EQ(byId[demo[0]]["location_city"], "金华");
  EXPECT_NE(byId[demo[1]]["foodparame"].find("factory:山里红食品有限公司"), std::string::npos);
  EXPECT_EQ(byId[demo[1]]["location_state"], "新疆");
  EXPECT_EQ(PictureKinds(byId[demo[2]]["picture"]), std::make_pair(5, 2));
  EXPECT_EQ(byId[demo[2]]["location_city"], "上海");
  EXPECT_NE(byId[demo[2]]["description"].find("<img"), std::string::npos);  // var desc=
  EXPECT_EQ(PictureKinds(byId[demo[3]]["picture"]), std::make_pair(5, 0));
  EXPECT_EQ(byId[demo[3]]["location_city"], "南宁");
  for (const std::string& id : demo) EXPECT_NE(byId[id]["cateProps"], "") << id;
}

TEST_F(CurrentLayoutTest, BrowserSavedPagesReadTheirDataOnly) {
  test::RecordingRunHost host;
  const std::string bytes = Generate(PackageFormat::TaobaoCsv, host,
                                     {{"saved 2024", "", "", "9101"},
                                      {"saved init", "", "", "9102"},
                                      {"broken", "", "", "9001"}});
  EXPECT_EQ(host.totals.successes, 2);
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(test::ParseCsvRecords(GbkToUtf8(bytes), rows));
  std::map<std::string, std::map<std::string, std::string>> byId;
  for (std::size_t i = 3; i < rows.size(); ++i) {
    std::map<std::string, std::string> fields;
    for (std::size_t k = 0; k < rows[1].size() && k < rows[i].size(); ++k)
      fields[rows[1][k]] = rows[i][k];
    byId[fields["num_id"]] = fields;
  }
  const struct {
    const char* id;
    const char* province;
    const char* city;
    std::size_t skus;
    const char* price;
  } cases[] = {
      {"9101", "山东", "济宁", 9, "4.60"},
      {"9102", "浙江", "温州", 13, "0.55"},
  };
  for (const auto& c : cases) {
    auto& record = byId[c.id];
    ASSERT_FALSE(record.empty()) << c.id;
    EXPECT_EQ(record["location_state"], c.province) << c.id;
    EXPECT_EQ(record["location_city"], c.city) << c.id;
    EXPECT_EQ(Count(record["skuProps"], "::"), c.skus) << c.id;
    EXPECT_EQ(record["price"], c.price) << c.id;
    EXPECT_NE(record["cateProps"], "") << c.id;
  }
}

TEST_F(CurrentLayoutTest, BusinessPackageHoldsEveryField) {
  test::RecordingRunHost host;
  const std::string bytes = Generate(PackageFormat::BusinessAssistant, host);
  EXPECT_EQ(host.totals.successes, 6);

  const std::string text = Utf16LeToUtf8(bytes.substr(1086, bytes.size() - 1088));
  std::map<std::string, std::vector<std::string>> byTitle;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    auto fields = test::SplitTabs(text.substr(start, end - start));
    ASSERT_EQ(fields.size(), 25u);
    for (std::string& field : fields) field = Unquoted(field);
    byTitle[fields[1]] = fields;
  }

  const std::string contextTitle = "大枣红枣新疆原产个头大带皮灰枣干果250克1斤批发骏枣干货包邮";
  ASSERT_TRUE(byTitle.count(contextTitle));
  const auto& context = byTitle[contextTitle];
  EXPECT_EQ(context[2], "125068008");
  EXPECT_EQ(PictureKinds(context[3]), std::make_pair(3, 0));  // three main images
  // Every attribute with its id, the page's own where the publish page lacks it.
  for (const char* pair : {"\"2179\":\"和田枣\"", "\"1654\":\"250g\"", "\"2176\":\"鹤来香\"",
                           "\"4341\":\"3,,3.80\"", "\"1459\":\"袋\"", "\"8021\":\"3.80\""})
    EXPECT_NE(context[9].find(pair), std::string::npos) << pair;
  EXPECT_EQ(Count(context[11], "\"specAttributes\":{\"2020563\":"), 9u);
  EXPECT_NE(context[11].find("\"price\":\"6.90\",\"amountOnSale\":22727"), std::string::npos);
  EXPECT_EQ(context[12], "");  // no SKU pictures
  EXPECT_EQ(context[14], "188537");
  EXPECT_EQ(context[16], "3:3.80");
  EXPECT_EQ(context[21], "1");  // priced by SKU

  {
    const std::string initTitle = "源头厂家中式国风玉石旗袍纽扣算盘扁珠扣子唐装汉服复古铜脚纽扣";
    ASSERT_TRUE(byTitle.count(initTitle));
    const auto& init = byTitle[initTitle];
    EXPECT_EQ(init[2], "10160");
    EXPECT_EQ(Count(init[11], "\"specAttributes\":{\"1236\":"), 13u);
    EXPECT_EQ(Count(init[12], "img/ibank/"), 13u);
    EXPECT_EQ(init[12].rfind("{\"1236\":[{\"粉加黄10MM\":\"img/ibank/", 0), 0u);
    EXPECT_EQ(init[16], "10:0.55");
    EXPECT_EQ(init[14], "154086815");
  }

  // The range-priced two-axis demo item.
  ASSERT_TRUE(byTitle.count("新款纯棉T恤（2024版式）"));
  const auto& range = byTitle["新款纯棉T恤（2024版式）"];
  EXPECT_EQ(range[2], "1031919");
  EXPECT_EQ(range[16], "2:30.00`10:27.00`50:24.00");
  EXPECT_EQ(Count(range[11], "\"price\":\"30.00\""), 12u);
  EXPECT_EQ(PictureKinds(range[3]), std::make_pair(3, 0));
  EXPECT_EQ(Count(range[12], "img/ibank/"), 3u);
  EXPECT_EQ(range[21], "0");
  EXPECT_EQ(Count(range[11], "\"specAttributes\":{\"3216\":"), 12u);
  EXPECT_NE(range[11].find("\"amountOnSale\":0"), std::string::npos);
}

TEST_F(CurrentLayoutTest, SingleItemAddTakesNameAndPrice) {
  const auto page = [&](const std::string& id) {
    const RequestOutcome answer = Fetch(PageRequest(site_->BaseUrl() + "/offer/" + id + ".html"));
    return PageText(answer.body, answer.contentType);
  };
  const ItemPageFields context = ParseItemPage(page(kContextId));
  EXPECT_TRUE(context.Recognised());
  EXPECT_EQ(context.offerId, kContextId);
  EXPECT_EQ(context.title, "大枣红枣新疆原产个头大带皮灰枣干果250克1斤批发骏枣干货包邮");
  EXPECT_EQ(context.price, "3.80");
  const ItemPageFields demo = ParseItemPage(page(fakesite::DemoCurrentLayoutOfferIds()[2]));
  EXPECT_TRUE(demo.Recognised());
  EXPECT_EQ(demo.price, "15.00");
  EXPECT_FALSE(ParseItemPage(page("9001")).Recognised());
  {
    const ItemPageFields init = ParseItemPage(page(kInitDataId));
    EXPECT_EQ(init.offerId, kInitDataId);
    EXPECT_EQ(init.price, "0.55");
  }
}

}  // namespace
}  // namespace plexomar
