// Whole Taobao Assistant items through the real pipeline against the fake
// marketplace, with the attention on what property matching and the
// food-safety step put into the record: a clothing item with sales
// attributes, a brand, a model and a mapping, and a food item whose property
// list comes from the outside category service.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "model/program_folder.h"
#include "fakesite/fake_site.h"
#include "generate/category_props.h"
#include "generate/item_pipeline.h"
#include "support/test_support.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

class SettingsHost : public RunHost {
 public:
  void AppendProgress(const std::string& line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  /// The progress lines that contain part, and forgets every line.
  std::vector<std::string> TakeLinesWith(const std::string& part) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& line : lines_)
      if (line.find(part) != std::string::npos) found.push_back(line);
    lines_.clear();
    return found;
  }
  AppSettings LiveSettings() override {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  ItemRow ReadRow(int) override { return {}; }
  void SelectRow(int) override {}
  void ProcessEvents() override {}
  void Set(const AppSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
  }

 private:
  std::mutex mutex_;
  AppSettings settings_;
  std::vector<std::string> lines_;
};

// An item page as 1688 serves it (GBK): the attribute sentence in the page's
// description and the SKU map with the sales values.
std::string ItemPage(const std::string& title, const std::string& attributes,
                     const std::string& skuMap, const std::string& pictures,
                     const std::string& colourName = "颜色分类") {
  return "<html><head><meta name=\"description\" content=\"阿里巴巴为您提供。这是" + title +
         "的详细页面。" + attributes +
         "。我们还为您精选了更多商品。\"></head><body>\n<script>var "
         "iDetailConfig={'catid':'1031919',"
         "'refPrice':'8.00','unit':'件'};</script>\n<script>var iDetailData={\"sku\":{\"skuProps\":"
         "[{\"value\":[" +
         pictures + "],\"prop\":\"" + colourName + "\"}],\"price\":\"8.00\",\"skuMap\":{" + skuMap +
         "},\"end\":1}};</script>\n</body></html>\n";
}

class PropertyPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(home_.path());
    fs::create_directories(out_.path() / "包");
    site_.Get(R"(/offer/(\d+)\.html)",
              [this](const fakesite::Request& req, fakesite::Response& res) {
                std::lock_guard lock(mutex_);
                res.set_content(Utf8ToGbk(pages_[req.matches[1].str()]), "text/html; charset=GBK");
              });
    site_.Get("/auction/json/get_category.htm", [this](const fakesite::Request&,
                                                       fakesite::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content("{\"result\":[{\"sid\":\"" + cid_ + "\"}]}", "text/html; charset=GBK");
    });
    site_.Get(
        "/apitools/ajax_props.do", [this](const fakesite::Request& req, fakesite::Response& res) {
          std::lock_guard lock(mutex_);
          ++propsRequests_;
          const std::string cid = req.get_param_value("cid");
          res.set_content(cid == "50000671"
                              ? test::ReadFileBytes(test::TestDataDir() / "props/50000671.json")
                              : std::string(800, ' ') + "Insufficient isv permissions",
                          "application/json");
        });
    site_.Get("/cat2.aspx", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(test::ReadFileBytes(test::TestDataDir() / "props/cat2_50008055.gz"),
                      "application/octet-stream");
    });
    ASSERT_TRUE(site_.Start());
    install_.itemDetail = install_.categorySearch = install_.offerPublish = install_.spuLevel =
        install_.openProps = install_.categoryService = site_.BaseUrl();
    install_.makerData.clear();
  }

  ItemContext Run(const std::string& itemId, const std::string& page, const std::string& cid) {
    {
      std::lock_guard lock(mutex_);
      pages_[itemId] = page;
      cid_ = cid;
    }
    ItemContext ctx;
    ctx.thread = 1;
    ctx.row = 1;
    ctx.total = 1;
    ctx.itemId = itemId;
    ctx.format = PackageFormat::TaobaoCsv;
    ctx.imageFolder = out_.path() / "包";
    ctx.host = &host_;
    ctx.install = &install_;
    ctx.categoryLatches = &latches_;
    ctx.package = &package_;
    ctx.notices = &notices_;
    RunItemPipeline(ctx);
    return ctx;
  }

  test::TempDir home_;
  test::TempDir out_;
  fakesite::FakeSite site_;
  InstallSettings install_;
  SettingsHost host_;
  CategoryLatches latches_;
  PackageText package_;
  RunNotices notices_;

  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::string cid_;
  int propsRequests_ = 0;
};

TEST_F(PropertyPipelineTest, ClothingItemWithSalesAttributesBrandModelAndMapping) {
  AppSettings settings;
  settings.attributeMapping = "面料==材质\r\n";
  settings.autoConvertSalesProps = false;
  host_.Set(settings);
  const std::string page = ItemPage(
      "夏季纯棉T恤", "品牌:AB牌，型号:X1，面料:棉，风格:休闲，颜色分类:红色,花色，尺码:M,XXL",
      "\"红色&gt;M\":{\"canBookCount\":5,\"discountPrice\":\"9.50\"},"
      "\"花色&gt;XXL\":{\"canBookCount\":3,\"discountPrice\":\"9.80\"}",
      "");
  const ItemContext ctx = Run("901", page, "50000671");
  const ItemRecord& r = ctx.record;

  ASSERT_EQ(r.cid, "50000671");
  EXPECT_EQ(package_.Successes(), 1);
  // Custom ids are random; read them back from input_custom_cpv.
  const std::string colourId = TextBetween(r.input_custom_cpv, "1627207:", ":花色;");
  const std::string sizeId = TextBetween(r.input_custom_cpv, "20509:", ":XXL;");
  const std::string styleId = TextBefore(r.inputPids, ",");
  ASSERT_EQ(colourId.size(), 8u) << r.input_custom_cpv;
  ASSERT_EQ(sizeId.size(), 8u) << r.input_custom_cpv;
  ASSERT_EQ(styleId.size(), 8u) << r.inputPids;
  EXPECT_EQ(r.cateProps, ";20000:3245671;20021:3267;" + styleId +
                             ":573570674;1627207:28326;1627207:" + colourId +
                             ";20509:28315;20509:" + sizeId + ";");
  EXPECT_EQ(r.inputPids, styleId + ",20000,");
  EXPECT_EQ(r.inputValues, "休闲,AB牌;型号;X1,");
  EXPECT_EQ(r.skuProps, "9.80:3::20509:" + sizeId + ";1627207:" + colourId +
                            ";9.50:5::20509:28315;1627207:28326;");
  EXPECT_EQ(r.propAlias, "");
  EXPECT_EQ(r.foodparame, "");
  EXPECT_TRUE(fs::exists(OptionsFolder() / "50000671.txt"));

  // The switch turned on between items takes effect for the next one, and
  // the category now comes from the cache: no second request.
  settings.autoConvertSalesProps = true;
  host_.Set(settings);
  const ItemContext second = Run("902", page, "50000671");
  EXPECT_EQ(second.record.propAlias, "1627207:28338:花色;20509:28314:XXL;");
  EXPECT_EQ(second.record.input_custom_cpv, "");
  EXPECT_EQ(propsRequests_, 1);
  EXPECT_EQ(package_.Successes(), 2);
}

// The page says 颜色 where the list says 颜色分类: without a mapping the
// colours still tell the SKUs apart, as custom values of the list's free
// colour property, and the log says so; the user's mapping line comes first.
TEST_F(PropertyPipelineTest, SalesDimensionWithoutPropertyKeepsItsValues) {
  const std::string page =
      ItemPage("撞色T恤", "颜色:红色,花色，尺码:M,XXL",
               "\"红色&gt;M\":{\"canBookCount\":5,\"discountPrice\":\"9.50\"},"
               "\"花色&gt;XXL\":{\"canBookCount\":3,\"discountPrice\":\"9.80\"}",
               "", "颜色");
  AppSettings settings;
  settings.autoConvertSalesProps = false;
  host_.Set(settings);
  const ItemContext mapped = Run("911", page, "50000671");
  const std::string& sku = mapped.record.skuProps;
  EXPECT_EQ(sku.rfind("9.80:3::20509:", 0), 0u) << sku;
  EXPECT_NE(sku.find(";1627207:999"), std::string::npos) << sku;
  EXPECT_NE(mapped.record.input_custom_cpv.find(":红色;"), std::string::npos);
  EXPECT_NE(mapped.record.input_custom_cpv.find(":花色;"), std::string::npos);
  const auto lines = host_.TakeLinesWith("销售属性【");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("线程：1  第：1/1 个宝贝 销售属性【颜色】在属性表中没有对应属性，"
                          "已作为【颜色分类】的自定义值写入\r\n"),
            std::string::npos)
      << lines[0];

  settings.attributeMapping = "颜色==颜色分类\r\n";
  host_.Set(settings);
  const ItemContext kept = Run("912", page, "50000671");
  EXPECT_NE(kept.record.skuProps.find("1627207:28326"), std::string::npos) << kept.record.skuProps;
  EXPECT_TRUE(host_.TakeLinesWith("销售属性【").empty());
}

// The property service down: the items still go into the package with custom
// ids, and the log says so once for each category, not once for each item.
TEST_F(PropertyPipelineTest, UnavailablePropertyListIsLoggedOncePerCategory) {
  install_.categoryService.clear();
  fakesite::Knobs down;
  down.status = 503;
  down.emptyBody = true;
  site_.SetPathKnobs("/apitools/ajax_props.do", down);
  const std::string page = ItemPage("夏季纯棉T恤", "面料:棉，风格:休闲", "", "");
  for (const char* id : {"921", "922", "923"}) Run(id, page, "50000671");
  Run("924", page, "50011123");
  EXPECT_EQ(package_.Successes(), 4);
  const auto lines = host_.TakeLinesWith("的属性表无法获取");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(
                "线程：1  类目 50000671 的属性表无法获取，该类目宝贝的属性将使用自定义ID！\r\n"),
            std::string::npos);
  EXPECT_NE(lines[1].find("类目 50011123 "), std::string::npos);
}

TEST_F(PropertyPipelineTest, FoodItemFromTheOutsideCategoryService) {
  const std::string page =
      ItemPage("红富士苹果",
               "配料表:苹果,糖，生产日期:2017-01-01 至 "
               "2017-03-01，厂名:甲,乙厂，重量(g):500g，水果种类:苹果，产地:山东",
               "\"大\":{\"canBookCount\":3,\"discountPrice\":\"19.00\"}", "");
  const ItemContext ctx = Run("903", page, "50008055");
  const ItemRecord& r = ctx.record;

  ASSERT_EQ(r.cid, "50008055");
  EXPECT_EQ(
      r.foodparame,
      "contact:;design_code:;factory:甲;factory_site:;food_additive:;mix:苹果;period:;"
      "plan_storage:;prd_license_no:;product_date_end:2017-03-01;product_date_start:2017-01-01;"
      "stock_date_end:2017-03-09;stock_date_start:2017-03-02;supplier:甲;");
  // 配料表:糖 and 厂名:乙厂 stay and are matched as attributes the list does not hold.
  const std::vector<std::string> ids = [&] {
    std::vector<std::string> v;
    for (std::size_t at = 0; (at = r.inputPids.find(',', at)) != std::string::npos; ++at)
      v.push_back(r.inputPids.substr(at >= 8 ? at - 8 : 0, 8));
    return v;
  }();
  ASSERT_EQ(ids.size(), 3u) << r.inputPids;
  EXPECT_EQ(r.cateProps, ";" + ids[2] + ":573570674;" + ids[1] +
                             ":573570674;122276111:3386071;"
                             "122216608:29013;" +
                             ids[0] + ":573570674;");
  EXPECT_EQ(r.inputValues, "山东,乙厂,糖,");
  EXPECT_EQ(r.skuProps, "19.00:3::大;");  // no attribute names "大": it stays as the page has it
  EXPECT_EQ(test::ReadFileBytes(OptionsFolder() / "50008055.txt"),
            test::ReadFileBytes(test::TestDataDir() / "props/50008055.json"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "gzip.dll"));
  EXPECT_EQ(package_.Successes(), 1);
}

}  // namespace
}  // namespace plexomar
