/*
 * Checks, by exact text, how the page readers turn raw item pages into price ranges, a SKU array,
 * a SKU text and picture lists. Most tests write a short page by hand. The SKU text tests also
 * build pages from Sku records through Page and an entry writer, then compare BuildSkuText with
 * literal results or with ByWholePagePatterns, a second reading of the same page. The array tests
 * pass an attribute list next to the page, because each value's id comes from there. Order matters
 * in the results: the SKU array follows the page, while the SKU text and BuildSkuPics put the last
 * entry first.
 */
#include "pages/sku_extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/regex_object.h"

namespace plexomar {
namespace {

// ---- price ranges and the attribute list ----------------------------------------

TEST(PriceRanges, SourcesInOrderOfPreference) {
  // Each inner pair becomes quantity:price and a backtick joins the pairs, without the space after
  // the comma. The key after the list checks that reading stops at the closing brackets.
  const std::string list = R"(var x = {"priceRange":[[2, 15.00], [10, 14.00]],"other":1};)";
  // Only begin and price reach the result. The end value is dropped, so the empty end of the last
  // range changes nothing.
  const std::string spans =
      R"(<span data-range='{"begin":"1","end":"49","price":"10.00"}'>a</span>)"
      R"(<span data-range='{"begin":"50","end":"","price":"9.00"}'>b</span>)";
  // The quantity comes from the number after &ge; and the price from the value span, across a CRLF
  // and indentation.
  const std::string single =
      "<span>&ge;3</span> <span>&yen;</span>\r\n    <span class=\"value\">12.50</span>";
  struct Case {
    const char* label;
    std::string page;
    std::string text;
    bool fallback;
  };
  // The second row puts the spans first on the page, so the list must win by preference and not by
  // position. A page with no source still gives the colon, with an empty quantity and price around
  // it, and counts as a fallback.
  const Case cases[] = {
      {"list", list, "2:15.00`10:14.00", false},
      {"list wins over spans", spans + list, "2:15.00`10:14.00", false},
      {"spans", spans, "1:10.00`50:9.00", false},
      {"single price", single, "3:12.50", true},
      {"single price, page saved with LF ends",
       "<span>&ge;3</span> <span>&yen;</span>\n    <span class=\"value\">12.50</span>", "3:12.50",
       true},
      {"nothing", "<html></html>", ":", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PriceRanges ranges = ReadPriceRanges(c.page);
    EXPECT_EQ(ranges.text, c.text);
    EXPECT_EQ(ranges.fallback, c.fallback);
  }
}

// ---- format 4 SKU array and pictures ---------------------------------------------

TEST(SkuArray, RewritesTheMapIntoAnArrayWithAttributeIds) {
  // Attribute 4341 holds the same 9.50 as the first SKU's discount price. The expected array shows
  // that only the values in the map key are given ids.
  const std::vector<AttributePair> features = {
      {"3216", "红|蓝"}, {"450", "L|M"}, {"4341", "1,,9.50"}};
  // The key splits at &gt; into two values, canBookCount is renamed amountOnSale, and the text
  // after the map is left out.
  const std::string two = R"(x "skuMap":{"红&gt;L":{"canBookCount":20,"discountPrice":"9.50"},)"
                          R"("蓝&gt;M":{"canBookCount":5,"discountPrice":"9.80"}}, y)";
  EXPECT_EQ(BuildSkuArray(two, features),
            R"([{"specAttributes":{"3216":"红","450":"L"},"amountOnSale":20,)"
            R"("discountPrice":"9.50"},{"specAttributes":{"3216":"蓝","450":"M"},)"
            R"("amountOnSale":5,"discountPrice":"9.80"}])");

  const std::string one = R"("skuMap":{"红":{"canBookCount":3},"蓝":{"canBookCount":4}}})";
  EXPECT_EQ(BuildSkuArray(one, features), R"([{"specAttributes":{"3216":"红"},"amountOnSale":3},)"
                                          R"({"specAttributes":{"3216":"蓝"},"amountOnSale":4}])");

  // The second value found in two entries takes the id of the second one.
  const std::vector<AttributePair> twice = {{"100", "L码"}, {"200", "L"}};
  // L occurs in both L码 and L, and the later attribute, 200, wins. 红 is in neither, so its id is
  // empty but the entry stays.
  const std::string page = R"("skuMap":{"红&gt;L":{"canBookCount":1}}})";
  EXPECT_EQ(BuildSkuArray(page, twice),
            R"([{"specAttributes":{"":"红","200":"L"},"amountOnSale":1}])");

  // A page without a map gives this fixed text, not an empty string.
  EXPECT_EQ(BuildSkuArray("<html/>", features), "[}]");
}

// However the page writes the map's name, both packages read the same SKUs.
// Typed SKUs are written straight into the array the map rewriting makes of
// the same SKUs, without a map text in between; a value holding the map's own
// punctuation stays one escaped value.
TEST(SkuArray, TypedSkusWriteTheSameArray) {
  const std::vector<AttributePair> features = {
      {"3216", "红|蓝"}, {"450", "L|M"}, {"4341", "1,,9.50"}};
  // The second row leaves stock and SKU id blank. To equal the map below, blank stock must be
  // written as 0 and a blank id must leave out the skuId key.
  const std::vector<PageSku> skus = {
      {"红", "L", true, "9.50", "20", "301", "a1"},
      {"蓝", "M", true, "9.80", "", "", "a2"},
  };
  // The key order here (specId, price, canBookCount, skuId) is the order the typed writer has to
  // follow, since the two arrays are compared byte for byte.
  const std::string map = R"("红&gt;L":{"specId":"a1","price":"9.50","canBookCount":20,"skuId":301},)"
                          R"("蓝&gt;M":{"specId":"a2","price":"9.80","canBookCount":0})";
  EXPECT_EQ(BuildSkuArray(skus, features), BuildSkuArrayFromMap(map, features));
  EXPECT_EQ(BuildSkuArray(std::vector<PageSku>{}, features), BuildSkuArrayFromMap("}", features));

  // (No attribute holds it, so it has no id.)
  const std::vector<PageSku> odd = {{"红\"},\"x", "", false, "1.00", "2", "", "s"}};
  // The quotes inside the value come out escaped, so the brace and comma after the first one
  // cannot end the object. Stock is a bare number, while the price stays quoted.
  EXPECT_EQ(BuildSkuArray(odd, {{"3216", "红|蓝"}}),
            R"([{"specAttributes":{"":"红\"},\"x"},"specId":"s","price":"1.00",)"
            R"("amountOnSale":2}])");
}

TEST(SkuMapForms, SpacedAndBareNamesReadLikeTheCompactOne) {
  const std::vector<AttributePair> features = {
      {"3216", "红|蓝"}, {"450", "L|M"}, {"4341", "1,,9.50"}};
  const std::string entries = R"("红&gt;L":{"canBookCount":20,"discountPrice":"9.50"},)"
                              R"("蓝&gt;M":{"canBookCount":5,"discountPrice":"9.80"}})";
  const std::string compact = "'refPrice':'9.90' \"skuMap\":{" + entries + "}, y";
  const SkuText expectedText = BuildSkuText(compact);
  const std::string expectedArray = BuildSkuArray(compact, features);
  // Pins the yardstick to a literal. Without it, forms that all failed to read would still equal a
  // compact page that failed too.
  ASSERT_EQ(expectedText.text, "9.80:5::M;蓝;9.50:20::L;红;");

  // The forms vary the space after the colon, a bare name, single quotes with a line break before
  // the brace, and spacing inside the entries. The last one must lose that spacing, as its array
  // is compared with the compact one.
  const std::vector<std::string> forms = {
      "'refPrice':'9.90' \"skuMap\": {" + entries + "}, y",
      "'refPrice':'9.90' var d={skuMap:{" + entries + "}}",
      "'refPrice':'9.90' 'skuMap' :\r\n{" + entries + "}",
      "'refPrice':'9.90' \"skuMap\": {\n  \"红&gt;L\": {\"canBookCount\": 20, "
      "\"discountPrice\": \"9.50\"},\n  \"蓝&gt;M\": {\"canBookCount\": 5, "
      "\"discountPrice\": \"9.80\"}\n}}",
  };
  for (const std::string& page : forms) {
    SCOPED_TRACE(page);
    const SkuText text = BuildSkuText(page);
    EXPECT_EQ(text.text, expectedText.text);
    EXPECT_EQ(text.price, expectedText.price);
    EXPECT_EQ(BuildSkuArray(page, features), expectedArray);
  }
  // Not a SKU map: another name ending in skuMap, a list, a name without a colon.
  for (const std::string& page : {"'refPrice':'9.90' myskuMap:{" + entries,
                                 std::string("'refPrice':'9.90' \"skuMap\":[{\"canBookCount\":1}]"),
                                 "'refPrice':'9.90' skuMap {" + entries}) {
    SCOPED_TRACE(page);
    // A name that is not accepted must give the same results as a page with no map at all.
    EXPECT_EQ(BuildSkuText(page).text, "");
    EXPECT_EQ(BuildSkuArray(page, features), "[}]");
  }
}

// Values hold what patterns treat as syntax (XL(120-130斤), 2.5米, a|b): each
// finds its own attribute's id, never another's.
TEST(SkuArray, ValuesWithPatternCharactersFindTheirOwnIds) {
  // Id 7 often marks a decoy. Read as a pattern, 2.5米 would also match 2x5米, and XL(120-130斤)
  // would match only the text without parentheses. The last row shows that containment is enough:
  // 红 takes id 5 from 大红.
  const struct {
    const char* value;
    std::vector<AttributePair> features;
    const char* id;
  } cases[] = {
      {"红(大", {{"1", "红(大"}}, "1"},
      {"XL(120-130斤)", {{"7", "XL120-130斤"}, {"8", "XL(120-130斤)"}}, "8"},
      {"2.5米", {{"7", "2x5米"}, {"8", "2.5米"}}, "8"},
      {"a|b", {{"7", "b"}, {"8", "a|b"}}, "8"},
      {"[x]+", {{"7", "xx"}, {"8", "[x]+"}}, "8"},
      // Case is ignored; a comma before the value past the first character, an
      // id that is no number, or a value elsewhere passes the attribute over.
      {"xl", {{"7", "S|XL"}}, "7"},
      {"15.00", {{"4341", "2,,15.00"}, {"8021", "15.00"}}, "8021"},
      {"红", {{"a1", "红"}, {"9", "蓝"}}, ""},
      {"红", {{"", "蓝"}, {"5", "大红"}}, "5"},
  };
  for (const auto& c : cases) {
    // One entry with a single value and a fixed stock, so a difference in the array can only come
    // from the value or its id.
    const std::string page = std::string(R"("skuMap":{")") + c.value + R"(":{"canBookCount":1}}})";
    EXPECT_EQ(BuildSkuArray(page, c.features), std::string(R"([{"specAttributes":{")") + c.id +
                                                   R"(":")" + c.value + R"("},"amountOnSale":1}])")
        << c.value;
  }
}

TEST(SkuPics, ListsPicturesInReversePageOrderUnderTheAttributeId) {
  const std::string page =
      R"({"prop":"颜色","value":[{"imageUrl":"https://i/img/a.jpg","name":"红"},)"
      R"({"imageUrl":"https://i/img/b.jpg","name":"蓝"}]})";
  // The sales-attribute id sits next to its name on the publish page.
  PublishForm publish;
  // The publish page is HTML-escaped. Its name 颜色 equals the prop on the item page, and that link
  // is what leads from the pictures to id 3216.
  publish.page = ReadPublishPage("{&quot;fid&quot;:3216,&quot;name&quot;:&quot;颜色&quot;}");
  // The object put in front has an imageUrl and the same prop but no value list, so it must add no
  // picture. The comma after the last picture belongs to the expected text.
  EXPECT_EQ(BuildSkuPics("{\"imageUrl\":1,\"prop\":\"颜色\"} " + page, publish),
            R"({"3216":[{"蓝":"img/b.jpg"},{"红":"img/a.jpg"},]})");
  EXPECT_EQ(BuildSkuPics("<html/>", publish), "");
}

// ---- format 5 SKU text -------------------------------------------------------------

// The patterns the SKU text was first read with, over the whole page. They hold
// for pages whose entries list canBookCount before discountPrice, and for pages
// without discount prices; there the entry reader must give the same bytes.
SkuText ByWholePagePatterns(const std::string& page) {
  // The offset 11 is the length of refPrice':' and leads to the first character of the price. A
  // page without that text gives an empty reference.
  const std::string reference = [&] {
    const auto a = page.find("refPrice':'");
    if (a == std::string::npos) return std::string();
    const auto from = a + 11;
    return page.substr(from, page.find('\'', from) - from);
  }();
  // Tried in this order: two values with a discount price, two without, one with, one without. The
  // pairs must come first, because the one-value patterns also accept a key holding &gt; and would
  // leave it unsplit.
  const char* patterns[] = {
      R"~("(.[^"]*?)&gt;(.*?)":{.*?canBookCount":(.*?),.*?discountPrice":"(.*?)",)~",
      R"~("(.[^"]*?)&gt;(.*?)":{.*?canBookCount":(.*?),().*?})~",
      R"~("(.[^"]*?)":{[^{]*?canBookCount":([^{]*?),[^{]*?discountPrice":"(.*?)".*?})~",
      R"~("(.[^"]*?)":{"canBookCount":(.*?),.*?})~",
  };
  SkuText out;
  out.price = reference;
  for (int p = 0; p < 4; ++p) {
    RegexObject re;
    re.Create(patterns[p]);
    const int n = re.Execute(page);
    if (n == 0) continue;
    for (int i = 1; i <= n; ++i) {
      std::string entry;
      switch (p) {
        case 0:
          // Overwritten on each match, so the last discount price on the page remains. The
          // patterns without one leave the reference price in place.
          out.price = re.GroupText(i, 4);
          entry = re.GroupText(i, 4) + ":" + re.GroupText(i, 3) + "::" + re.GroupText(i, 2) + ";" +
                  re.GroupText(i, 1) + ";";
          break;
        case 1:
          entry = reference + ":" + re.GroupText(i, 3) + "::" + re.GroupText(i, 2) + ";" +
                  re.GroupText(i, 1) + ";";
          break;
        case 2:
          out.price = re.GroupText(i, 3);
          entry = re.GroupText(i, 3) + ":" + re.GroupText(i, 2) + "::" + re.GroupText(i, 1) + ";";
          break;
        default:
          entry = reference + ":" + re.GroupText(i, 2) + "::" + re.GroupText(i, 1) + ";";
      }
      // Putting each entry in front reverses page order: 红 then 蓝 on the page gives 蓝 then 红 in
      // the text.
      out.text = entry + out.text;
    }
    // The first pattern that matches handles the whole page. Going on could add the same entries
    // again in another form.
    break;
  }
  return out;
}

struct Sku {
  // Goes between the quotes unchanged, so two values must already be joined by &gt;.
  std::string key;
  int stock;
  std::string price;  // "" = no discount price
};

// An entry in the order real item pages use.
std::string RealEntry(const Sku& sku, int index) {
  // The nested canBookCount of 999 and the 99.00 and 120.00 prices are decoys. A reader must take
  // the entry's own stock and its discountPrice, which here comes before the stock.
  std::string e = "\"" + sku.key + "\":{\"specId\":\"a8f" + std::to_string(index) +
                  "\",\"skuStorageInfos\":[{\"storageEntityType\":\"normal\",\"canBookCount\":999}]"
                  ",\"price\":\"99.00\",\"saleCount\":" +
                  std::to_string(index * 3);
  if (!sku.price.empty()) e += ",\"discountPrice\":\"" + sku.price + "\"";
  e += ",\"canBookCount\":" + std::to_string(sku.stock) +
       ",\"retailPrice\":\"120.00\",\"skuId\":" + std::to_string(3000 + index) + "}";
  return e;
}

// An entry with canBookCount before discountPrice.
std::string PlainEntry(const Sku& sku, int) {
  std::string e = "\"" + sku.key + "\":{\"canBookCount\":" + std::to_string(sku.stock);
  if (!sku.price.empty()) e += ",\"discountPrice\":\"" + sku.price + "\"";
  // The closing saleCount supplies the comma that the whole-page patterns need after the stock or
  // the discount price.
  return e + ",\"saleCount\":0}";
}

// The entry writer is a parameter, so the same SKUs can be laid out in either field order. The
// refPrice of 8.00 stands outside the map and serves entries without a discount price.
std::string Page(const std::vector<Sku>& skus, std::string (*entry)(const Sku&, int)) {
  std::string map;
  for (std::size_t i = 0; i < skus.size(); ++i) {
    if (i) map += ',';
    map += entry(skus[i], static_cast<int>(i));
  }
  return "<script>var iDetailConfig={'refPrice':'8.00','unit':'件'};\n"
         "var iDetailData={\"sku\":{\"price\":\"8.00\",\"skuMap\":{" +
         map + "},\"end\":1}};</script>";
}

TEST(SkuText, WorkedExampleAndThePatternsOfOld) {
  const std::vector<Sku> example = {{"红&gt;L", 20, "9.50"}, {"蓝&gt;M", 5, "9.80"}};
  const SkuText sku = BuildSkuText(Page(example, PlainEntry));
  EXPECT_EQ(sku.text, "9.80:5::M;蓝;9.50:20::L;红;");
  EXPECT_EQ(sku.price, "9.80");

  // The first four pages each reach a different one of the four patterns, in the order 0, 1, 2, 3.
  // The last has a single entry, so no comma between entries.
  const std::vector<std::vector<Sku>> pages = {
      example,
      {{"红&gt;L", 20, ""}, {"蓝&gt;M", 5, ""}, {"蓝&gt;XL", 0, ""}},
      {{"红", 1, "3.10"}, {"绿", 2, "3.20"}, {"黄", 3, "3.30"}},
      {{"红", 1, ""}, {"绿", 2, ""}},
      {{"均码", 7, "1.00"}},
  };
  for (const auto& skus : pages) {
    const std::string page = Page(skus, PlainEntry);
    SCOPED_TRACE(page);
    const SkuText want = ByWholePagePatterns(page);
    const SkuText got = BuildSkuText(page);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.price, want.price);
  }
}

TEST(SkuText, RealFieldOrderKeepsEverySkuWithItsOwnPrice) {
  std::vector<Sku> skus;
  const char* colours[] = {"红", "蓝"};
  const char* sizes[] = {"S", "M", "L", "XL", "XXL"};
  for (int c = 0; c < 2; ++c) {
    for (int s = 0; s < 5; ++s) {
      // Stock and price differ for every SKU, so a mix-up shows in the text. For 蓝 XXL, c is 1 and
      // s is 4, giving stock 15 and price 21.40.
      skus.push_back({std::string(colours[c]) + "&gt;" + sizes[s], 10 * c + s + 1,
                      std::to_string(20 + c) + "." + std::to_string(s) + "0"});
    }
  }
  const SkuText sku = BuildSkuText(Page(skus, RealEntry));
  EXPECT_EQ(sku.text,
            "21.40:15::XXL;蓝;21.30:14::XL;蓝;21.20:13::L;蓝;21.10:12::M;蓝;21.00:11::S;蓝;"
            "20.40:5::XXL;红;20.30:4::XL;红;20.20:3::L;红;20.10:2::M;红;20.00:1::S;红;");
  EXPECT_EQ(sku.price, "21.40");

  // Entries without a discount price take the reference price; the item price
  // is the last discount price in page order.
  skus = {{"红", 3, "5.50"}, {"绿", 4, ""}, {"蓝", 6, "5.70"}, {"黑", 8, ""}};
  const SkuText mixed = BuildSkuText(Page(skus, RealEntry));
  EXPECT_EQ(mixed.text, "8.00:8::黑;5.70:6::蓝;8.00:4::绿;5.50:3::红;");
  // 黑 comes last but has no discount price, so the 5.70 of 蓝 stands.
  EXPECT_EQ(mixed.price, "5.70");
}

TEST(SkuText, OddPages) {
  struct Case {
    const char* label;
    std::string page;
    std::string text;
    std::string price;
  };
  // The cut-off page still yields b with stock 2, though its object never closes. A key splits at
  // the first &gt; only, leaving b&gt;c as the second value. An escaped quote keeps its backslash,
  // and a brace inside a string does not end the entry. Pages without refPrice leave the price
  // before the colon empty.
  const Case cases[] = {
      {"no map", "'refPrice':'4.00'", "", "4.00"},
      {"no map, no price", "<html></html>", "", ""},
      {"empty map", R"('refPrice':'4.00' "skuMap":{}})", "", "4.00"},
      {"cut off inside an entry", R"("skuMap":{"a":{"canBookCount":1},"b":{"canBookCount":2,"dis)",
       ":2::b;:1::a;", ""},
      {"&gt; twice", R"("skuMap":{"a&gt;b&gt;c":{"canBookCount":1,"discountPrice":"2"}}})",
       "2:1::b&gt;c;a;", "2"},
      {"regex characters and spaces",
       R"("skuMap":{ "(.*)?[x]" : { "discountPrice" : "1.5" , "canBookCount" : 9 } }})",
       "1.5:9::(.*)?[x];", "1.5"},
      {"quote inside a value", R"("skuMap":{"12\"屏":{"canBookCount":1,"note":"a}b"}}})",
       ":1::12\\\"屏;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SkuText sku = BuildSkuText(c.page);
    EXPECT_EQ(sku.text, c.text);
    EXPECT_EQ(sku.price, c.price);
  }
}

TEST(SkuText, FiveHundredEntries) {
  std::vector<Sku> skus;
  for (int i = 0; i < 500; ++i)
    skus.push_back({"v" + std::to_string(i), i, "1." + std::to_string(i)});
  const auto entries = ReadSkuMap(Page(skus, RealEntry));
  // Stops the test here on a short list, since index 499 is read next.
  ASSERT_EQ(entries.size(), 500u);
  EXPECT_EQ(entries[499].first, "v499");
  EXPECT_EQ(entries[499].stock, "499");
  EXPECT_EQ(entries[499].discountPrice, "1.499");
}

TEST(SkuPics, PicturePathIsTheAddressAfterItsHost) {
  // The path starts after the host and port, not at the first img, which may be part of the host
  // name. An address without a host comes back unchanged.
  const struct {
    const char* url;
    const char* path;
  } cases[] = {
      {"https://cbu01.alicdn.com/img/ibank/O1CN01.jpg", "img/ibank/O1CN01.jpg"},
      {"https://img.alicdn.com/imgextra/i1/O1CN02.jpg", "imgextra/i1/O1CN02.jpg"},  // not "img.alicdn…"
      {"http://127.0.0.1:8080/pics/a.png", "pics/a.png"},  // no "img" at all
      {"img/ibank/x.jpg", "img/ibank/x.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(PicturePath(c.url), c.path) << c.url;
}

TEST(SalesPictures, InPageOrder) {
  const std::string page =
      R"({"prop":"颜色","value":[{"imageUrl":"https://img.example/a.jpg","name":"红"},)"
      R"({"imageUrl":"https://img.example/b.jpg","name":"蓝"}]})";
  // Unlike BuildSkuPics, this reader keeps page order and the full address.
  const auto pictures = ReadSalesPictures(page);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].url, "https://img.example/a.jpg");
  EXPECT_EQ(pictures[0].value, "红");
  EXPECT_EQ(pictures[1].value, "蓝");
  EXPECT_TRUE(ReadSalesPictures("<html/>").empty());
}

}  // namespace
}  // namespace plexomar
