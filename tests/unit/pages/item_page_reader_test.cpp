// The current-layout reader on the two real pages and on small pages that
// show one rule each: price kinds, axes, pictures, stock 0, the JavaScript
// liberties of the 2024 layout and broken objects.
#include "pages/item_page_reader.h"

#include <gtest/gtest.h>

#include "pages/older_item_page.h"

#include "support/test_support.h"

namespace plexomar {
namespace {

// The saved pages are handed over as raw bytes, just as they lie in the test data folder.
std::string RealPage(const std::string& name) {
  return test::ReadFileBytes(test::TestDataDir() / "generate" / "current" / name);
}

// A 2024-layout page around the given model and data modules.
std::string ContextPage(const std::string& model, const std::string& data = "{}") {
  // The object is the second argument of a function call, and the function body before it has
  // braces of its own, so the reader must find the argument and not the first brace. The model
  // lands at result.global.globalData.model and data at result.data; "$ref" paths in the tests
  // start from this object's root.
  return "<html><head><meta name=\"od-version\" content=\"2024\"></head><body><script>\n"
         "window.context=(function(b,d){var c=d.module||{};return d})(window.contextPath,"
         "{\"result\":{\"data\":" +
         data + ",\"global\":{\"globalData\":{\"model\":" + model +
         "}}},\"version\":\"0.0.44\"});\n</script></body></html>";
}

// In this layout the item's models lie in globalData, while data maps arbitrary keys to
// components. The parameter order is the reverse of the order on the page.
std::string InitDataPage(const std::string& global, const std::string& components) {
  // Scripts that only read the object come first on real pages.
  return "<html><head><meta charset=\"utf-8\"><script>if(window.__INIT_DATA&&window.__INIT_DATA"
         ".globalData){}</script></head><body><script>window.__INIT_DATA=" +
         std::string("{\"data\":") + components + ",\"globalData\":" + global +
         "}\r\n</script></body></html>";
}

TEST(ItemPageReaderTest, RealContextPage) {
  const ItemPage page =
      ReadCurrentItemPage(RealPage("offer-823801520021-context-2024.html"));
  ASSERT_TRUE(page.Usable()) << page.error;
  EXPECT_EQ(page.layout, ItemPageLayout::Context);
  EXPECT_EQ(page.title, "大枣红枣新疆原产个头大带皮灰枣干果250克1斤批发骏枣干货包邮");
  EXPECT_EQ(page.offerId, "823801520021");
  EXPECT_EQ(page.quantity, "188537");
  EXPECT_EQ(page.unit, "袋");
  EXPECT_EQ(page.beginAmount, "3");
  EXPECT_EQ(page.categoryId, "125068008");
  EXPECT_EQ(page.categoryName, "干枣");
  EXPECT_FALSE(page.rangePriced);
  // The item price is not just that of the first SKU, which costs 6.90 below; it equals the price
  // of skus[2].
  EXPECT_EQ(page.ItemPrice(), "3.80");
  EXPECT_EQ(page.PriceRangesText(), "3:3.80");  // lowest and highest price share one minimum
  ASSERT_EQ(page.axes.size(), 1u);
  EXPECT_EQ(page.axes[0].name, "包装规格");
  EXPECT_EQ(page.axes[0].fid, "2020563");
  EXPECT_EQ(page.axes[0].values.size(), 9u);
  // A value without a picture keeps an empty address and is not dropped from its axis.
  for (const PageAxisValue& v : page.axes[0].values) EXPECT_EQ(v.imageUrl, "") << v.name;
  ASSERT_EQ(page.skus.size(), 9u);
  EXPECT_EQ(page.skus[0].first, "和田枣四级500克（电商引流）");
  // With a single axis only first is filled by a value, and twoValues tells callers not to look at
  // second.
  EXPECT_FALSE(page.skus[0].twoValues);
  EXPECT_EQ(page.skus[0].price, "6.90");
  EXPECT_EQ(page.skus[0].stock, "22727");
  EXPECT_EQ(page.skus[0].skuId, "5931007583129");
  EXPECT_EQ(page.skus[2].price, "3.80");
  EXPECT_EQ(page.mainImages.size(), 5u);
  EXPECT_EQ(page.mainImages[0],
            "https://cbu01.alicdn.com/img/ibank/O1CN01jzWrRl22GeKTVt7B2_!!935747093-0-cib.jpg");
  ASSERT_EQ(page.attributes.size(), 15u);
  EXPECT_EQ(page.attributes[3].name, "净含量");
  EXPECT_EQ(page.attributes[3].value, "250g");  // the unit goes with its value
  const std::string sentence = page.AttributeSentence();
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // sentence is long and is sampled by the find below.
  EXPECT_EQ(sentence.rfind("品种:和田枣，级别:其它，原产地:新疆，净含量:250g，品牌:鹤来香，", 0),
            0u);
  // Attributes are joined by the full-width comma, the values within one attribute by the plain
  // one.
  EXPECT_NE(sentence.find("包装规格:虎皮若羌枣250克（去皮去核）,和田枣四级250克"),
            std::string::npos);
  EXPECT_EQ(page.descriptionUrl,
            "https://itemcdn.tmall.com/1688offer/icoss6615763788614988103bc0bea");
  EXPECT_EQ(page.location, "山东省济宁市");
  // Province and city lose their suffixes 省 and 市, while location keeps the page's full wording.
  EXPECT_EQ(page.province, "山东");
  EXPECT_EQ(page.city, "济宁");
}

TEST(ItemPageReaderTest, RealInitDataPage) {
  const ItemPage page =
      ReadCurrentItemPage(RealPage("offer-775610063728-initdata-2025.html"));
  ASSERT_TRUE(page.Usable()) << page.error;
  EXPECT_EQ(page.layout, ItemPageLayout::InitData);
  EXPECT_EQ(page.title, "源头厂家中式国风玉石旗袍纽扣算盘扁珠扣子唐装汉服复古铜脚纽扣");
  EXPECT_EQ(page.offerId, "775610063728");
  EXPECT_EQ(page.quantity, "154086815");  // the SKUs' stock together
  EXPECT_EQ(page.unit, "粒");
  EXPECT_EQ(page.beginAmount, "10");
  EXPECT_EQ(page.categoryId, "10160");
  // The page yields a category id but no name, and the gap stays an empty text and is no error.
  EXPECT_EQ(page.categoryName, "");
  EXPECT_EQ(page.PriceRangesText(), "10:0.55");
  ASSERT_EQ(page.axes.size(), 1u);
  ASSERT_EQ(page.axes[0].values.size(), 13u);
  for (const PageAxisValue& v : page.axes[0].values) EXPECT_NE(v.imageUrl, "") << v.name;
  ASSERT_EQ(page.skus.size(), 13u);
  EXPECT_EQ(page.skus[0].first, "粉加绿10MM");
  EXPECT_EQ(page.skus[0].stock, "3");
  EXPECT_EQ(page.skus[0].price, "0.55");
  EXPECT_EQ(page.mainImages.size(), 18u);
  ASSERT_EQ(page.attributes.size(), 5u);
  EXPECT_EQ(page.AttributeSentence().rfind("结构:有脚纽扣，风格:国风旗袍唐装，货号:XL000030，", 0),
            0u);
  EXPECT_EQ(page.descriptionUrl,
            "https://itemcdn.tmall.com/1688offer/icoss2871015973b8bc70ec8965dd48");
  EXPECT_EQ(page.province, "浙江");
  EXPECT_EQ(page.city, "温州");
}

// A range-priced 2024 item on two axes, pictures on the first one, one SKU
// without stock, bare numeric keys and SKUs given by back-reference.
TEST(ItemPageReaderTest, RangePricedTwoAxesWithReferences) {
  // The model packs several oddities into one item: escaped quotes in the title, specAttrs with
  // the two axis values parted by the entity "&gt;", price tiers listed with the larger minimum
  // first, a SKU given only as a "$ref", and skuWeight with bare numeric keys, which strict JSON
  // does not allow.
  const std::string model =
      "{\"offerDetail\":{\"subject\":\"Say \\\"hi\\\" T恤\",\"offerId\":7001,"
      "\"leafCategoryId\":1031919,\"leafCategoryName\":\"T恤\","
      "\"skuProps\":[{\"fid\":3216,\"prop\":\"颜色\",\"value\":[{\"name\":\"红\","
      "\"imageUrl\":\"https://cbu01.alicdn.com/img/ibank/red.jpg\"},{\"name\":\"蓝\"}]},"
      "{\"fid\":450,\"prop\":\"尺码\",\"value\":[{\"name\":\"M\"},{\"name\":\"L\"}]}],"
      "\"mainImageList\":[{\"fullPathImageURI\":\"https://x/1.jpg\"}],"
      "\"featureAttributes\":[{\"name\":\"颜色\",\"value\":\"红,蓝\",\"values\":[\"红\",\"蓝\"]},"
      "{\"name\":\"重量\",\"value\":\"2\",\"unit\":\"kg\"}]},"
      "\"tradeModel\":{\"unit\":\"件\",\"beginAmount\":2,"
      "\"offerPriceModel\":{\"priceDisplayType\":\"rangePrice\",\"currentPrices\":"
      "[{\"beginAmount\":50,\"price\":\"9.00\"},{\"beginAmount\":2,\"price\":\"10.00\"}]},"
      "\"skuMap\":[{\"specAttrs\":\"红&gt;M\",\"canBookCount\":5,\"skuId\":1},"
      "{\"$ref\":\"$.result.data.spare.fields.skus[0]\"},"
      "{\"specAttrs\":\"蓝&gt;M\",\"canBookCount\":0,\"skuId\":3}],"
      "\"skuWeight\":{6065759283227:0.4000, 6065759283228 : 1}}}";
  // The spare module exists only as the target of the reference: the path in skuMap leads to this
  // SKU, 红 with L and a stock of 7. The location names an autonomous region, whose long form has
  // to be shortened.
  const std::string data =
      "{\"spare\":{\"fields\":{\"skus\":[{\"specAttrs\":\"红&gt;L\",\"canBookCount\":7,"
      "\"skuId\":2}]}},\"shippingServices\":{\"fields\":{\"location\":\"广西壮族自治区南宁市\"}}}";
  const ItemPage page = ReadCurrentItemPage(ContextPage(model, data));
  ASSERT_TRUE(page.Usable()) << page.error;
  EXPECT_EQ(page.title, "Say \"hi\" T恤");
  EXPECT_TRUE(page.rangePriced);
  EXPECT_EQ(page.ItemPrice(), "10.00");  // the tier with the smallest minimum order
  // The text keeps the page's tier order, minimum before price, with a backquote between tiers.
  // Only ItemPrice looks for the smallest minimum, 2, and so gives 10.00.
  EXPECT_EQ(page.PriceRangesText(), "50:9.00`2:10.00");
  ASSERT_EQ(page.skus.size(), 3u);
  // The referenced SKU appears at its own place in the middle, and the one with stock 0 stays in
  // the list.
  const char* expected[][3] = {{"红", "M", "5"}, {"红", "L", "7"}, {"蓝", "M", "0"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(page.skus[i].twoValues);
    EXPECT_EQ(page.skus[i].first, expected[i][0]);
    EXPECT_EQ(page.skus[i].second, expected[i][1]);
    EXPECT_EQ(page.skus[i].stock, expected[i][2]);
    // No SKU here has a price of its own, so each takes the item's 10.00.
    EXPECT_EQ(page.skus[i].price, "10.00");
  }
  // The sum is 5 + 7 + 0.
  EXPECT_EQ(page.quantity, "12");  // no amount of its own: the SKUs' stock
  EXPECT_EQ(page.axes[0].values[0].imageUrl, "https://cbu01.alicdn.com/img/ibank/red.jpg");
  EXPECT_EQ(page.axes[0].values[1].imageUrl, "");
  // The first attribute carries both a joined value and a list of values but is written once; in
  // the second, 2 and kg are joined without a blank.
  EXPECT_EQ(page.AttributeSentence(), "颜色:红,蓝，重量:2kg");
  EXPECT_EQ(page.province, "广西");
  EXPECT_EQ(page.city, "南宁");
}

TEST(ItemPageReaderTest, SkuPricesAndComponentsByType) {
  // The SKUs sit in a map keyed by their axis value, and each shows one price rule: 白 has a
  // discount price, 黑 only a plain price, 灰 neither. The item's own price is the 5.00 of its
  // single tier.
  const std::string global =
      "{\"tempModel\":{\"offerTitle\":\"杯\",\"offerId\":7002,\"offerUnit\":\"个\","
      "\"postCategoryId\":1042754},\"orderParamModel\":{\"orderParam\":{\"beginNum\":1,"
      "\"canBookedAmount\":99,\"skuParam\":{\"skuPriceType\":\"skuPrice\",\"skuRangePrices\":"
      "[{\"beginAmount\":\"1\",\"price\":\"5.00\"}]}}},\"skuModel\":{\"skuProps\":[{\"fid\":1,"
      "\"prop\":\"颜色\",\"value\":[{\"name\":\"白\"},{\"name\":\"黑\"},{\"name\":\"灰\"}]}],"
      "\"skuInfoMap\":{\"白\":{\"price\":\"6.00\",\"discountPrice\":\"5.50\",\"canBookCount\":1},"
      "\"黑\":{\"price\":\"7.00\",\"canBookCount\":2},\"灰\":{\"canBookCount\":3}}}}";
  // The keys 901, 17 and 5 carry no meaning and stand in no useful order; a component is found by
  // its componentType. Its data may be an object or, as for the attributes, an array.
  const std::string components =
      "{\"901\":{\"componentType\":\"@ali/tdmod-od-pc-offer-logistics\",\"data\":"
      "{\"location\":\"上海市\"}},\"17\":{\"componentType\":\"@ali/tdmod-od-pc-attribute-new\","
      "\"data\":[{\"name\":\"材质\",\"value\":\"陶瓷\",\"values\":[\"陶瓷\"]}]},"
      "\"5\":{\"componentType\":\"@ali/tdmod-od-pc-offer-description\",\"data\":"
      "{\"detailUrl\":\"http://127.0.0.1/desc\"}}}";
  const ItemPage page = ReadCurrentItemPage(InitDataPage(global, components));
  ASSERT_TRUE(page.Usable()) << page.error;
  ASSERT_EQ(page.skus.size(), 3u);
  EXPECT_EQ(page.skus[0].price, "5.50");  // the discount price first
  EXPECT_EQ(page.skus[1].price, "7.00");
  EXPECT_EQ(page.skus[2].price, "5.00");  // none of its own: the item's
  // The SKUs' stock together, 1 + 2 + 3, is used here and not the canBookedAmount of 99.
  EXPECT_EQ(page.quantity, "6");
  EXPECT_EQ(page.categoryId, "1042754");
  EXPECT_EQ(page.AttributeSentence(), "材质:陶瓷");
  EXPECT_EQ(page.descriptionUrl, "http://127.0.0.1/desc");
  EXPECT_EQ(page.province, "上海");
  EXPECT_EQ(page.city, "上海");
}

TEST(ItemPageReaderTest, BrokenObjectsAreErrorsNotCrashes) {
  // The intact page is checked at the end too, which shows that the cases fail through their own
  // damage and not through the page around them.
  const std::string good = ContextPage("{\"offerDetail\":{\"subject\":\"x\"}}");
  const std::string cases[] = {
      good.substr(0, good.size() / 2),                      // truncated: no script end
      ContextPage("{\"offerDetail\":{\"subject\":\"x\"}"),  // a brace short
      ContextPage("{\"offerDetail\":{\"subject\":x}}"),     // a bare word
      InitDataPage("{\"tempModel\":", "{}"),                // cut inside
      "<script>window.__INIT_DATA=</script>",               // nothing after it
      "<script>window.context=(function(b,d){return d})",   // no argument at all
  };
  for (const std::string& page : cases) {
    const ItemPage read = ReadCurrentItemPage(page);
    // Broken means that a data object was announced but could not be read, and it comes with an
    // error text.
    EXPECT_TRUE(read.Broken()) << page.substr(0, 120);
    EXPECT_FALSE(read.error.empty());
  }
  EXPECT_TRUE(ReadCurrentItemPage(good).Usable());
  const ItemPage old = ReadCurrentItemPage("<meta content=\"。这是x的详细页面。\">");
  // A page of the older kind has no data object at all; that is layout None without an error, so
  // it can be told apart from a damaged page.
  EXPECT_EQ(old.layout, ItemPageLayout::None);
  EXPECT_FALSE(old.Broken());
}

// The real pages as a browser saves them: the stylesheets come inline, and
// "filter: alpha(opacity=50)" holds the older pages' "city=" marker with no
// quote after it. The 2025 page gets it before its own empty location meta.
std::string BrowserSaved(std::string page) {
  const std::string css =
      "<style>.mod-gallery .mask{filter: alpha(opacity=50);opacity:.5}"
      ".tab-item{margin:0 4px}</style>\n";
  // The style block goes before the location meta where there is one, else to the end of the head.
  // A page with neither would make insert throw, as npos lies past the end of the string.
  const std::size_t meta = page.find("<meta name=\"location\"");
  page.insert(meta != std::string::npos ? meta : page.find("</head>"), css);
  return page;
}

TEST(ItemPageReaderTest, OnePageOneReader) {
  // Each case names the one layout that must supply every field. In the third, location, SKU and
  // price exist only as older markers behind a data object, so they have to stay empty; the fourth
  // has nearly the same markers without that object, and there they are read.
  const struct {
    std::string page;
    ItemPageLayout layout;
    const char* province;
    const char* city;
    std::size_t skus;
    const char* price;
  } cases[] = {
      {BrowserSaved(RealPage("offer-823801520021-context-2024.html")), ItemPageLayout::Context,
       "山东", "济宁", 9, "3.80"},
      {BrowserSaved(RealPage("offer-775610063728-initdata-2025.html")), ItemPageLayout::InitData,
       "浙江", "温州", 13, "0.55"},
      // A data object wins over older markers the page also carries.
      {ContextPage("{\"offerDetail\":{\"subject\":\"x\"}}") +
           "<meta content=\"。这是y的详细页面。\"><div data-location=\"province=江苏;city=苏州\">"
           "<script>var c={'refPrice':'9.99','catid':'77'};\"skuMap\":{\"红\":{\"canBookCount\":1}}"
           "</script>",
       ItemPageLayout::Context, "", "", 0, ""},
      {"<meta content=\"。这是T恤的详细页面。\"><div data-location=\"province=江苏;city=苏州\">"
       "<script>var c={'refPrice':'9.99'};\"skuMap\":{\"红\":{\"canBookCount\":1}}</script>",
       ItemPageLayout::Older, "江苏", "苏州", 1, "9.99"},
  };
  for (const auto& c : cases) {
    const ItemPage page = ReadItemPage(c.page);
    SCOPED_TRACE(c.page.substr(0, 80));
    ASSERT_TRUE(page.Usable()) << page.error;
    EXPECT_EQ(page.layout, c.layout);
    EXPECT_EQ(page.province, c.province);
    EXPECT_EQ(page.city, c.city);
    EXPECT_EQ(page.skus.size(), c.skus);
    EXPECT_EQ(page.referencePrice, c.price);
    if (page.FromDataObject()) {
      // For a page with a data object nothing may come from the older reader, and the stored
      // sentence has to match the one the method builds from the attributes.
      EXPECT_TRUE(page.older.skuMap.empty());
      EXPECT_EQ(page.attributeSentence, page.AttributeSentence());
    }
  }
  // Pages that only read the objects, or name nothing we know.
  EXPECT_EQ(DetectItemPageLayout("<script>if(window.__INIT_DATA&&x){}</script>"),
            ItemPageLayout::None);
  EXPECT_EQ(DetectItemPageLayout("<script>window.context==1</script>"), ItemPageLayout::None);
  EXPECT_EQ(ReadItemPage("<title>x</title>{\"max\":\"10\"}").layout, ItemPageLayout::None);
}

TEST(ItemPageReaderTest, ReferencesThatNameNothingAreMissingValues) {
  // Three references that lead nowhere: a path that does not exist, a ".." that points to no
  // value, and one that names its own place and would go round forever if it were followed without
  // a bound.
  const std::string model =
      "{\"offerDetail\":{\"subject\":{\"$ref\":\"$.result.nowhere\"},\"offerId\":{\"$ref\":\"..\"},"
      "\"leafCategoryId\":{\"$ref\":\"$.result.global.globalData.model.offerDetail."
      "leafCategoryId\"}}}";
  const ItemPage page = ReadCurrentItemPage(ContextPage(model));
  // A missing value does not spoil the page: it stays usable and the fields come out empty.
  ASSERT_TRUE(page.Usable()) << page.error;
  EXPECT_EQ(page.title, "");
  EXPECT_EQ(page.offerId, "");
  EXPECT_EQ(page.categoryId, "");  // a reference to itself
}

TEST(ItemPageReaderTest, LocationsSplitIntoProvinceAndCity) {
  // A city that is its own province is given as both, and a district behind it is ignored, so
  // 北京市朝阳区 gives 北京 twice. Autonomous regions lose the whole ending, as 新疆维吾尔自治区 becomes 新疆. A
  // province without a city leaves the city empty.
  const struct {
    const char* location;
    const char* province;
    const char* city;
  } cases[] = {
      {"山东省济宁市", "山东", "济宁"},
      {"上海市", "上海", "上海"},
      {"北京市朝阳区", "北京", "北京"},
      {"广西壮族自治区南宁市", "广西", "南宁"},
      {"内蒙古自治区包头市", "内蒙古", "包头"},
      {"新疆维吾尔自治区乌鲁木齐市", "新疆", "乌鲁木齐"},
      {"浙江省", "浙江", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const auto [province, city] = SplitLocation(c.location);
    EXPECT_EQ(province, c.province) << c.location;
    EXPECT_EQ(city, c.city) << c.location;
  }
}

// A page built to cost CPU: its references fan out to one large array again
// and again. Reading stops at its budget and the page is an error, not a
// partial item.
TEST(ItemPageReaderTest, ReferenceFanOutIsGivenUpAtItsBudget) {
  std::string values;
  // The comma goes before every entry but the first, which keeps the array well formed, so the
  // reading fails through its cost and not through a syntax error.
  for (int i = 0; i < 1000; ++i) values += std::string(i ? "," : "") + "{\"name\":\"v\"}";
  std::string refs;
  // 2000 references to an axis of 1000 values would unfold to 2,000,000 values, though the page
  // itself is only about 50 KB long. A limit on page size would not catch this; the work done has
  // to be counted.
  for (int i = 0; i < 2000; ++i) refs += std::string(i ? "," : "") + "{\"$ref\":\"$.axis\"}";
  const std::string page =
      "<script>window.__INIT_DATA={\"globalData\":{\"tempModel\":{\"offerTitle\":\"T\"},"
      "\"skuModel\":{\"skuProps\":[" + refs + "]}},\"axis\":{\"prop\":\"颜色\",\"value\":[" +
      values + "]}}</script>";
  const ItemPage read = ReadItemPage(page);
  EXPECT_NE(read.error.find("too costly"), std::string::npos) << read.error;
  EXPECT_TRUE(read.axes.empty());
  // The title "T" stands before the costly part and is cheap to read, yet it must be empty too:
  // whoever gets the error finds no half-filled item beside it.
  EXPECT_TRUE(read.title.empty());

  // A stop ends the reading as well.
  CancelToken stop;
  // The token is cancelled before the reading starts, so the result does not depend on timing. The
  // same costly page now gives another error text, which shows that the stop was noticed before
  // the budget ran out.
  stop.Cancel();
  EXPECT_EQ(ReadItemPage(page, &stop).error, "reading stopped");
}

}  // namespace
}  // namespace plexomar

