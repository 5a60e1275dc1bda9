/*
 * Gives MatchProperties an item's "name:value;" attributes together with a property list, SKU text
 * and picture text, and compares the rewritten fields exactly. Two real-sized lists come from the
 * test data, while Options() puts fixed settings and counted ids in place of live settings and
 * random ids, so that results can be written down. A large table covers the matching rules one by
 * one. The other tests cover when settings are read, broken, huge and reformatted lists, clashing
 * custom ids, and the two lookups, MappedName and SalesPropertyKind, on their own.
 */
#include "generate/property_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "fakesite/json_reformat.h"
#include "generate/record_warnings.h"
#include "regex/regex_object.h"
#include "support/test_support.h"

namespace plexomar {
namespace {

const std::string& Clothing() {
  // Being static, the file is read at the first call and kept, so the reference and pointers to it
  // stay valid for the whole run. The case tables rely on that.
  static const std::string text = test::ReadFileBytes(test::TestDataDir() / "props/50000671.json");
  return text;
}
const std::string& FoodAndBooks() {
  static const std::string text = test::ReadFileBytes(test::TestDataDir() / "props/50008055.json");
  return text;
}

// Custom ids count up from 99900001 so that expectations can name them.
MatchOptions Options(bool autoConvert, std::string mapping = {}) {
  MatchOptions options;
  // Captures by value, because the lambda is called after Options() has returned and its
  // parameters are gone.
  options.liveSettings = [autoConvert, mapping] {
    AppSettings settings;
    settings.autoConvertSalesProps = autoConvert;
    settings.attributeMapping = mapping;
    return settings;
  };
  // The counter lives behind a shared pointer, so copies of the options go on counting together,
  // while each call of Options() starts again. It is raised before use, so the first id handed out
  // is kCustomIdFirst + 1.
  auto next = std::make_shared<long>(kCustomIdFirst);
  options.customId = [next] { return std::to_string(++*next); };
  return options;
}

// One row of the table below, filled by position: the inputs first, then the expected output
// fields. A member added in the middle shifts every row.
struct MatchCase {
  const char* what;
  // A pointer, so that the rows share the two list texts instead of copying them.
  const std::string* props;
  std::string attributes;
  std::string sku;
  std::string picture;
  bool autoConvert;
  // Lines of the form name==replacement, parted by \r\n; empty for no mapping.
  std::string mapping;
  // Expected fields.
  std::string cateProps;
  // Runs of price:quantity::values, each value ended by ';'. A matched value becomes a pid:vid
  // pair, so 9.80:5::M;蓝色; turns into 9.80:5::20509:28315;1627207:28338;.
  std::string skuProps;
  std::string pictureOut;
  // Ids of the properties whose value is given as free text, the newest first, each followed by a
  // comma. inputValues holds the texts in the same order, so the two are read side by side:
  // 21299,20021, goes with 火星,麻,.
  std::string inputPids;
  std::string inputValues;
  // With the switch on, a custom value borrows a free standard id and its own name is kept here,
  // as in 1627207:28326:花色;.
  std::string propAlias;
  // The counterpart of propAlias when no standard id is borrowed: the custom id with the value's
  // name, as in 1627207:99900001:花色;.
  std::string customCpv;
};

// The same id must appear in each field that refers to a value, since that is what ties SKU,
// picture and property together. With the switch off, 花色 draws 99900001, and 1627207:99900001 is
// then expected in cateProps, skuProps, picture and input_custom_cpv alike.
TEST(MatchPropertiesTest, EachBranchRewritesTheFieldsItOwns) {
  const std::string* c = &Clothing();
  const std::string* f = &FoodAndBooks();
  // Some rows worth tracing: 尺寸:特大 has the switch on but still gets a custom id, because the SKUs
  // already use 20518:1001. When 风格 finds no free sales property, 5.00:1::甲;1:1; and
  // 3.00:2::乙;1:1; become alike and merge into 3.00:3::1:1;, their quantities added (1 + 2). A
  // second model entry goes in right after the brand, ahead of the first: AB牌;系列;S2;型号;X1.
  const std::vector<MatchCase> cases = {
      {"standard value of an ordinary property", c, "材质:棉;", "", "", false, "", ";20021:3267;",
       "", "", "", "", "", ""},
      {"standard sales values: colour after ';', size after ':', pictures too", c,
       "颜色分类:红色;颜色分类:蓝色;尺码:M;尺码:L;", "9.80:5::M;蓝色;9.50:20::L;红色;",
       "a:2:0:红色|;b:2:0:蓝色|;", false, "",
       ";1627207:28326;1627207:28338;20509:28315;20509:28316;",
       "9.80:5::20509:28315;1627207:28338;9.50:20::20509:28316;1627207:28326;",
       "a:2:0:1627207:28326|;b:2:0:1627207:28338|;", "", "", "", ""},
      {"sales values are replaced in skuProps ignoring case", c, "尺码:m;", "1:1::M;", "", false,
       "", ";20509:28315;", "1:1::20509:28315;", "", "", "", "", ""},
      {"value with '/' written as JSON escapes it", c, "尺码:均码/F;", "1:1::均码/F;", "", false,
       "", ";20509:28383;", "1:1::20509:28383;", "", "", "", "", ""},
      {"custom colour, switch off: one custom id everywhere", c, "颜色分类:花色;", "9.80:5::花色;",
       "p:2:0:花色|;", false, "", ";1627207:99900001;", "9.80:5::1627207:99900001;",
       "p:2:0:1627207:99900001|;", "", "", "", "1627207:99900001:花色;"},
      {"custom colours, switch on: the first free standard values", c,
       "颜色分类:花色;颜色分类:杂色;", "1:1::花色;2:2::杂色;", "p:2:0:花色|;q:2:0:杂色|;", true, "",
       ";1627207:28326;1627207:28338;", "1:1::1627207:28326;2:2::1627207:28338;",
       "p:2:0:1627207:28326|;q:2:0:1627207:28338|;", "", "",
       "1627207:28326:花色;1627207:28338:杂色;", ""},
      {"custom size, switch off: after ':' only, no pictures", c, "尺码:XXL;", "1:1::XXL;红色;",
       "p:2:0:XXL|;", false, "", ";20509:99900001;", "1:1::20509:99900001;红色;", "p:2:0:XXL|;", "",
       "", "", "20509:99900001:XXL;"},
      {"custom size, switch on", c, "尺码:XXL;", "1:1::XXL;", "", true, "", ";20509:28314;",
       "1:1::20509:28314;", "", "", "", "20509:28314:XXL;", ""},
      {"switch on but every standard value taken: a custom id", c, "尺寸:特大;",
       "1:1::特大;2:2::20518:1001;", "", true, "", ";20518:99900001;",
       "1:1::20518:99900001;2:2::20518:1001;", "", "", "", "", "20518:99900001:特大;"},
      {"model entries go under the brand, the second after it", c, "品牌:AB牌;型号:X1;系列:S2;", "",
       "", false, "", ";20000:3245671;", "", "", "20000,", "AB牌;系列;S2;型号;X1,", "", ""},
      {"model entries without a brand: the second changes nothing", c, "型号:X1;系列:S2;", "", "",
       false, "", ";", "", "", "20000,", ";型号;X1,", "", ""},
      {"brand as free text, then a model", c, "品牌:杂牌;型号:X1;", "", "", false, "",
       ";20000:573570674;", "", "", "20000,", "杂牌;型号;X1,", "", ""},
      {"free text under a known property, newest first", c, "材质:麻;产地:火星;", "", "", false, "",
       ";20021:573570674;21299:573570674;", "", "", "21299,20021,", "火星,麻,", "", ""},
      {"\"其他\" as free text gets a 1", c, "材质:其他;材质:其它;", "", "", false, "",
       ";20021:573570674;20021:573570674;", "", "", "20021,20021,", "其它1,其他1,", "", ""},
      {"unknown property: custom property id", c, "风格:休闲;", "", "", false, "",
       ";99900001:573570674;", "", "", "99900001,", "休闲,", "", ""},
      {"mapped name, mapping on the very first line", c, "面料:棉;", "", "", false,
       "面料==材质\r\n纯棉==棉\r\n", ";20021:3267;", "", "", "", "", "", ""},
      {"mapped value, mapping text without a final line end", c, "材质:纯棉;", "", "", false,
       "面料==材质\r\n纯棉==棉", ";20021:3267;", "", "", "", "", "", ""},
      {"mapped value also renames it in skuProps", c, "材质:纯棉;", "1:1::纯棉;", "", false,
       "纯棉==棉\r\n", ";20021:3267;1627207:99900001;", "1:1::1627207:99900001;", "", "", "", "",
       "1627207:99900001:棉;"},
      {"mappings in a circle end as unmapped", c, "甲:x;", "", "", false, "甲==乙\r\n乙==甲\r\n",
       ";99900001:573570674;", "", "", "99900001,", "x,", "", ""},
      {"a mapping onto itself ends as unmapped", c, "甲:x;", "", "", false, "甲==\r\n",
       ";99900001:573570674;", "", "", "99900001,", "x,", "", ""},
      {"a SKU dimension without a sales property of its own: the free colour property", c,
       "材质:棉;", "1:1::棉;2:2::L;", "p:2:0:棉|;", false, "", ";20021:3267;1627207:99900001;",
       "1:1::1627207:99900001;2:2::L;", "p:2:0:1627207:99900001|;", "", "", "",
       "1627207:99900001:棉;"},
      {"colour already taken by the item: the next free sales property", c, "材质:棉;",
       "1:1::1627207:28326;棉;", "p:2:0:棉|;", false, "", ";20021:3267;20509:99900001;",
       "1:1::1627207:28326;20509:99900001;", "p:2:0:棉|;", "", "", "", "20509:99900001:棉;"},
      // A girls' dress whose colours map onto 颜色分类 and whose heights the
      // list has no property for: they stay as custom sizes.
      {"a kept axis's custom values are among the item's properties", c,
       "颜色:红色;参考身高:80cm;参考身高:90cm;", "9.80:5::80cm;红色;9.80:5::90cm;红色;", "", false,
       "颜色==颜色分类\r\n",
       ";1627207:28326;99900001:573570674;99900002:573570674;20509:99900003;20509:99900004;",
       "9.80:5::20509:99900003;1627207:28326;9.80:5::20509:99900004;1627207:28326;", "",
       "99900002,99900001,", "90cm,80cm,", "", "20509:99900003:80cm;20509:99900004:90cm;"},
      {"no free sales property: the dimension goes, SKUs alike merge", f, "风格:甲;风格:乙;",
       "5.00:1::甲;1:1;3.00:2::乙;1:1;4.00:4::甲;1:2;", "", false, "",
       ";99900001:573570674;99900002:573570674;", "3.00:3::1:1;4.00:4::1:2;", "",
       "99900002,99900001,", "乙,甲,", "", ""},
      {"no free sales property and no other dimension: no SKU is left", f, "风格:甲;",
       "5.00:1::甲;3.00:2::甲;", "", false, "", ";99900001:573570674;", "", "", "99900001,", "甲,",
       "", ""},
      {"child property found through its parent's value", c, "产地:港澳台;省份:其他;", "", "",
       false, "", ";21299:27773;30002:666;", "", "", "", "", "", ""},
      {"child property under the other parent", c, "产地:中国大陆;省份:其他;", "", "", false, "",
       ";21299:27772;30001:555;", "", "", "", "", "", ""},
      {"重量(g) is looked up as 净含量", f, "重量(g):500g;", "", "", false, "",
       ";122276111:3386071;", "", "", "", "", "", ""},
      {"书名 under two parents takes the first", f, "书名:西游记;", "", "", false, "",
       ";2043189:573570674;", "", "", "2043189,", "西游记,", "", ""},
      {"value with colons keeps one continuation", c, "风格:a:b:c;", "", "", false, "",
       ";99900001:573570674;", "", "", "99900001,", "a:b,", "", ""},
  };
  // After the field checks, a pair in the resulting skuProps that cateProps lacks is accepted only
  // if the SKU text passed in already held it, as 1627207:28326 does in the row where the colour
  // is already taken.
  for (const MatchCase& t : cases) {
    SCOPED_TRACE(t.what);
    // Fresh options for each row, so the custom ids start at 99900001 again and no row depends on
    // the ones before it.
    const PropertyMatch m = MatchProperties(t.attributes, *t.props, t.sku, t.picture,
                                            Options(t.autoConvert, t.mapping));
    EXPECT_EQ(m.cateProps, t.cateProps);
    // Rows without SKU or picture input must give an empty field back, whatever the row itself
    // names.
    EXPECT_EQ(m.skuProps, t.sku.empty() ? "" : t.skuProps);
    EXPECT_EQ(m.picture, t.picture.empty() ? "" : t.pictureOut);
    EXPECT_EQ(m.inputPids, t.inputPids);
    EXPECT_EQ(m.inputValues, t.inputValues);
    EXPECT_EQ(m.propAlias, t.propAlias);
    EXPECT_EQ(m.input_custom_cpv, t.customCpv);
    // A listing tool takes a SKU only when its values are among the item's properties.
    for (const std::string& pair : UnlistedSkuValues(m.cateProps, m.skuProps))
      EXPECT_NE(t.sku.find(pair), std::string::npos) << pair << " is not in cateProps";
  }
}

TEST(MatchPropertiesTest, SettingsAreReadWhenConsulted) {
  // The switch flips after its first reading: the second colour sees it off.
  int readings = 0;
  MatchOptions options = Options(true);
  // Replaces the fixed settings of Options(true). The counter is captured by reference, which
  // holds because it outlives the call below.
  options.liveSettings = [&readings] {
    AppSettings settings;
    settings.autoConvertSalesProps = readings++ == 0;
    return settings;
  };
  const PropertyMatch m = MatchProperties("颜色分类:花色;颜色分类:杂色;", Clothing(),
                                          "1:1::花色;2:2::杂色;", "", options);
  EXPECT_EQ(m.propAlias, "1627207:28326:花色;");
  // Only the property id is compared; what matters is that the second colour went to a custom id
  // instead of borrowing a standard one.
  EXPECT_EQ(m.input_custom_cpv.substr(0, 8), "1627207:");
  // One reading for each of the two custom colours: the settings are neither kept from the first
  // reading nor read once more.
  EXPECT_EQ(readings, 2);
}

// For such input the exact ids matter less than the form of the result, so only the form is
// checked.
TEST(MatchPropertiesTest, BadInputStillGivesWellFormedFields) {
  std::string hundreds;
  // 300 different values spread over seven names (属性0 to 属性6), so every name repeats many times.
  for (int i = 0; i < 300; ++i)
    hundreds += "属性" + std::to_string(i % 7) + ":值" + std::to_string(i) + ";";
  // Cut by bytes, so the list may end inside an entry or even inside a character.
  const std::string truncated = Clothing().substr(0, Clothing().size() / 2);
  struct Case {
    const char* what;
    std::string attributes;
    std::string props;
    std::string mapping;
  };
  // The metacharacter row puts regex syntax into names and values, where text joined unescaped to
  // a pattern could fail to compile or match too much. The mapping row leads a to b, c, d and back
  // to a, which must end rather than loop.
  const std::vector<Case> cases = {
      {"not JSON", "颜色分类:红色;材质:棉;", "<html>502 Bad Gateway</html>", ""},
      {"truncated list", "颜色分类:红色;省份:其他;尺寸:大;", truncated, ""},
      {"no list at all", "品牌:AB牌;型号:X;", "", ""},
      {"regex metacharacters", "材质:(棉?)*[|;尺码:\\;尺码:a{2,99999999};名?:.+;", Clothing(), ""},
      {"empty names and values", ":x;:;材质:;", Clothing(), ""},
      {"hundreds of pairs", hundreds, Clothing(), ""},
      {"a long mapping chain that comes back", "a:v;", Clothing(),
       "a==b\r\nb==c\r\nc==d\r\nd==a\r\nv==w\r\nw==v\r\n"},
  };
  RegexObject wellFormed;
  // cateProps opens with ';' and then holds zero or more digit pairs, each closed by ';'. A lone
  // ";" passes, an empty text does not. ASSERT, because the loop is pointless without a compiled
  // pattern.
  ASSERT_TRUE(wellFormed.Create("^;(\\d+:\\d+;)*$", false, false, false));
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const PropertyMatch m =
        MatchProperties(t.attributes, t.props, "1:1::红色;", "", Options(false, t.mapping));
    EXPECT_EQ(wellFormed.Execute(m.cateProps), 1) << m.cateProps;
    // None of the attributes, mappings or SKU texts above contains "aaaa", so finding it would
    // mean that the matcher left text of its own behind.
    EXPECT_EQ(m.skuProps.find("aaaa"), std::string::npos);
  }
}

TEST(MappedNameTest, FindsTheFirstLineThatBeginsWithTheName) {
  // 面料 stands on two lines and the first one counts. It also ends 纯棉面料, which must not be taken
  // for it.
  const std::string mapping = "面料==材质\r\n纯棉面料==棉\r\n空==\r\n面料==别的\r\n";
  EXPECT_EQ(MappedName(mapping, "面料"), "材质");
  EXPECT_EQ(MappedName(mapping, "纯棉面料"), "棉");
  // An empty right side gives the name itself back, so 甲== is a mapping of 甲 onto itself.
  EXPECT_EQ(MappedName(mapping, "空"), "空");
  EXPECT_EQ(MappedName(mapping, "棉面料"), std::nullopt);  // not at a line start
  EXPECT_EQ(MappedName(mapping, "材质"), std::nullopt);
  // The last line counts even without a line end.
  EXPECT_EQ(MappedName("a==b", "a"), "b");
}

TEST(SalesPropertyKindTest, DeclarationsByFlags) {
  // Builds a single property declaration. The flags come as the words true and false and are
  // joined in without quotes, so they read as JSON booleans.
  auto decl = [](const char* c, const char* i, const char* m, const char* name) {
    return std::string("{\"is_color_prop\":") + c +
           ",\"is_enum_prop\":true,\"is_input_prop\":" + i +
           ",\"is_item_prop\":false,\"is_key_prop\":false,\"is_sale_prop\":true,\"multi\":true,"
           "\"must\":" +
           m + ",\"name\":\"" + name + "\",\"parent_pid\":0}";
  };
  struct Case {
    std::string props;
    const char* pid;
    bool nonColour, colour;
  };
  // A sales property that is not a colour counts at once if it takes input or is not a must. One
  // that is a must without input counts only when a pid is given, hence the two rows that differ
  // only in 20509. The name has to match whole (尺码大 is not 尺码), and a declaration without flags is
  // neither kind, even with a pid.
  const std::vector<Case> cases = {
      {decl("false", "true", "false", "尺码"), "", true, false},
      {decl("false", "false", "false", "尺码"), "", true, false},
      {decl("false", "true", "true", "尺码"), "", true, false},
      {decl("false", "false", "true", "尺码"), "", false, false},  // counts only with a pid
      {decl("false", "false", "true", "尺码"), "20509", true, false},
      {decl("true", "true", "false", "尺码"), "", false, true},
      {decl("true", "false", "true", "尺码"), "1627207", false, true},
      {decl("false", "true", "false", "尺码大"), "", false, false},
      {"{\"name\":\"尺码\",\"parent_pid\":0}", "20509", false, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.props);
    const SalesKind kind = SalesPropertyKind(PropertyCatalogue(t.props), "尺码", t.pid);
    EXPECT_EQ(kind.nonColour, t.nonColour);
    EXPECT_EQ(kind.colour, t.colour);
  }
}

// Custom ids are random: two values of one item that draw the same id must
// still end up with ids of their own, whatever the source gives.
TEST(MatchPropertiesTest, TwoValuesNeverShareADrawnCustomId) {
  struct Case {
    std::vector<std::string> draws;  // given in turn, the last one for ever
    std::string cateProps, inputPids;
  };
  // A clash is settled by counting up, not by drawing again: the second 99900007 becomes 99900008,
  // and the 99900009 waiting as third draw is never used. Past the end of the range the count goes
  // on at its start, so kCustomIdLast is followed by kCustomIdFirst.
  const Case cases[] = {
      {{"99900007", "99900007", "99900009"},
       ";99900007:573570674;99900008:573570674;", "99900008,99900007,"},
      {{"99912345"}, ";99912345:573570674;99912346:573570674;", "99912346,99912345,"},
      {{std::to_string(kCustomIdLast)},
       ";" + std::to_string(kCustomIdLast) + ":573570674;" + std::to_string(kCustomIdFirst) +
           ":573570674;",
       std::to_string(kCustomIdFirst) + "," + std::to_string(kCustomIdLast) + ","},
  };
  for (const Case& c : cases) {
    MatchOptions options = Options(false);
    auto drawn = std::make_shared<std::size_t>(0);
    // Hands out the draws in turn. The index keeps growing, and min holds it at the last entry, so
    // a source with one draw repeats it for ever.
    options.customId = [drawn, draws = c.draws] {
      return draws[std::min((*drawn)++, draws.size() - 1)];
    };
    // 风格 is not in this list, so each of its two values needs a custom property id of its own.
    const PropertyMatch m = MatchProperties("风格:甲;风格:乙;", FoodAndBooks(), "", "", options);
    EXPECT_EQ(m.cateProps, c.cateProps) << c.draws.front();
    EXPECT_EQ(m.inputPids, c.inputPids) << c.draws.front();
  }
}

TEST(RandomCustomIdTest, StaysInItsRange) {
  // Both ends of the range are allowed. The ids are random, so 200 draws make a wrong range likely
  // to show but do not prove it right.
  for (int i = 0; i < 200; ++i) {
    const long id = std::stol(RandomCustomId());
    EXPECT_GE(id, kCustomIdFirst);
    EXPECT_LE(id, kCustomIdLast);
  }
}

}  // namespace
}  // namespace plexomar

namespace plexomar {
namespace {

TEST(MatchPropertiesTest, SeveralMegabyteListStillMatches) {
  // The clothing list with some 40 000 more values in front of its own.
  std::string filler;
  // Runs until the text reaches five million bytes. The property ids repeat after 90 while each
  // value id is new.
  for (int i = 0; filler.size() < 5 * 1000 * 1000; ++i) {
    filler += "{\"cid\":50000671,\"name\":\"填充" + std::to_string(i) + "\",\"name_alias\":\"填充" +
              std::to_string(i) + "\",\"pid\":" + std::to_string(200000 + i % 90) +
              ",\"prop_name\":\"填充属性\",\"sort_order\":0,\"status\":\"normal\",\"vid\":" +
              std::to_string(7000000 + i) + "},";
  }
  std::string big = Clothing();
  const std::string head = "\"prop_value\":[";
  // Inserted right after the opening bracket, so the list's own values come last. Each filler
  // entry ends in a comma, which joins it to the first of them.
  big.insert(big.find(head) + head.size(), filler);
  const PropertyMatch m = MatchProperties("材质:棉;颜色分类:蓝色;尺码:XXL;未知:x;", big,
                                          "1:1::XXL;蓝色;", "", Options(false));
  // The standard ids are those of the small list. The custom ones follow the order of the
  // attributes: XXL draws 99900001, then 未知 draws 99900002.
  EXPECT_EQ(m.cateProps, ";20021:3267;1627207:28338;20509:99900001;99900002:573570674;");
  EXPECT_EQ(m.skuProps, "1:1::20509:99900001;1627207:28338;");
}

// The same list in the formattings other JSON writers give it matches the
// same: blanks and line breaks, keys in another order, every character an
// escape may stand for escaped.
TEST(MatchPropertiesTest, TheListsFormattingChangesNothing) {
  // Mixes names and values that the lists know with ones they do not, and includes a lower-case
  // size and a value with '/', which JSON may write with or without a backslash.
  const std::string attributes =
      "材质:棉;颜色分类:蓝色;尺码:XXL;尺码:s;尺码:均码/F;品牌:Zara;货号:K-9;型号:A1;重量(g):500;"
      "书名:测试;未知:x;产地:港澳台;省份:其他;";
  for (const std::string* list : {&Clothing(), &FoodAndBooks()}) {
    // The list as stored sets the standard; the ids themselves are not judged here, only that each
    // formatting gives the same ones.
    const PropertyMatch expected =
        MatchProperties(attributes, *list, "1:1::XXL;蓝色;1:2::S;", "1:1:蓝色|", Options(true));
    for (const fakesite::JsonFormat format :
         {fakesite::JsonFormat::Compact, fakesite::JsonFormat::Spaced,
          fakesite::JsonFormat::Reordered, fakesite::JsonFormat::Escaped}) {
      const std::string props = fakesite::Reformat(*list, format);
      SCOPED_TRACE(props.substr(0, 300));
      // New options again, as a counter carried over from the first call would give other custom
      // ids and make the fields differ.
      const PropertyMatch m =
          MatchProperties(attributes, props, "1:1::XXL;蓝色;1:2::S;", "1:1:蓝色|", Options(true));
      EXPECT_EQ(m.cateProps, expected.cateProps);
      EXPECT_EQ(m.skuProps, expected.skuProps);
      EXPECT_EQ(m.picture, expected.picture);
      EXPECT_EQ(m.inputPids, expected.inputPids);
      EXPECT_EQ(m.inputValues, expected.inputValues);
      EXPECT_EQ(m.propAlias, expected.propAlias);
      EXPECT_EQ(m.input_custom_cpv, expected.input_custom_cpv);
      // The table test above does not look at the brand or the two lists of sales names, so they
      // are compared here.
      EXPECT_EQ(m.brand, expected.brand);
      EXPECT_EQ(m.droppedSalesNames, expected.droppedSalesNames);
      EXPECT_EQ(m.mappedSalesNames, expected.mappedSalesNames);
    }
  }
}

}  // namespace
}  // namespace plexomar
