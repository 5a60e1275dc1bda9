/*
 * Tests the steps that settle which category an item belongs to and which attributes it has there.
 * A category's name comes from a table or else from the item's page, and a search answer gives an
 * id; the publish form and the level answers turn the name:value pieces of a sentence on the page
 * into pairs of id and value. No request is sent: the tests compare addresses, headers and bodies
 * as text, and a callback stands in for the level requests, recording the paths it is asked for.
 */
#include "generate/category_resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/program_folder.h"
#include "generate/category_table.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

TEST(CategoryTable, FirstLineOfAnIdWinsAndTheInstallationAddsOrReplaces) {
  const std::string builtIn = Utf8ToGbk(
      "122916001,宠物及园艺\r\n2176,甲牌\r\n2176,乙牌\r\n121840001,狗狗窝、笼\r\n"
      "2179,苏铁\r\n124194002,安全绳");
  const CategoryTable plain(builtIn, "");
  EXPECT_EQ(plain.Lookup("122916001"), "宠物及园艺");
  EXPECT_EQ(plain.Lookup("124194002"), "安全绳");
  EXPECT_EQ(plain.Lookup("2176"), "甲牌");
  EXPECT_EQ(plain.Lookup("121840001"), "狗狗窝、笼");
  // 217 begins both 2176 and 2179; an id has to match in full.
  EXPECT_EQ(plain.Lookup("217"), "");
  EXPECT_EQ(plain.Lookup(""), "");

  // This text is UTF-8 with mixed line ends, while the built-in one is GBK. The line with an empty
  // id and the one without a comma are skipped, so the empty id still finds nothing.
  const CategoryTable extended(builtIn, "2179,铁树\n999,新类目\r\n,没有编号\n无逗号\n");
  EXPECT_EQ(extended.Lookup("2179"), "铁树");
  EXPECT_EQ(extended.Lookup("999"), "新类目");
  EXPECT_EQ(extended.Lookup("2176"), "甲牌");
  EXPECT_EQ(extended.Lookup(""), "");
}

TEST(CategoryTable, SharedTableIsTheBuiltInOnePlusTheInstallationFile) {
  test::TempDir home;
  SetProgramFolder(home.path());
  test::WriteFileBytes(OptionsFolder() / "category_table.txt",
                       Utf8ToGbk("2179,铁树\r\n888,测试类目\r\n"));
  // The program folder and the file have to be in place before this call, since the installation's
  // lines are taken in when the table is built.
  const CategoryTable& table = CategoryTable::Shared();
  EXPECT_EQ(table.Lookup("2179"), "铁树");
  EXPECT_EQ(table.Lookup("888"), "测试类目");
  // The built-in table: top-level and second-level categories, the
  // marketplace's "withdrawn" mark left out of a name.
  EXPECT_EQ(table.Lookup("122916001"), "宠物及园艺");
  EXPECT_EQ(table.Lookup("58"), "灯饰照明");
  EXPECT_EQ(table.Lookup("201270263"), "商业照明");
  EXPECT_EQ(table.Lookup("10166"), "女装");
  EXPECT_EQ(table.Lookup("1031919"), "女式T恤");
  EXPECT_EQ(table.Lookup("1042754"), "儿童家居服");
  EXPECT_GT(table.size(), 1400u);
}

TEST(CategoryName, ThePagesOwnNameWhenTheTableHasNone) {
  // Single and double quotes and a blank before the colon are accepted. In the third row the
  // attribute data-categoryName is passed over and the value comes from the JSON key. A value with
  // markup in it and one without a closing quote give no name.
  const struct {
    std::string page;
    std::string name;
  } pages[] = {
      {"var iDetailConfig={'catid':'201702001','categoryName':'狗狗窝、笼','x':1};", "狗狗窝、笼"},
      {R"({"catid":1,"categoryName" : "干枣"})", "干枣"},
      {R"(<a data-categoryName="x">{"categoryName":"连衣裙"})", "连衣裙"},
      {R"({"categoryName":"<b>x</b>"})", ""},
      {R"({"categoryName":"cut off)", ""},
      {"no name here", ""},
  };
  for (const auto& p : pages) EXPECT_EQ(ReadCategoryName(p.page), p.name) << p.page;

  EXPECT_EQ(ChooseCategoryName("女装", "连衣裙").name, "女装");
  EXPECT_EQ(ChooseCategoryName("女装", "连衣裙").source, CategoryNameSource::Table);
  EXPECT_EQ(ChooseCategoryName("", "连衣裙").name, "连衣裙");
  EXPECT_EQ(ChooseCategoryName("", "连衣裙").source, CategoryNameSource::Page);
  EXPECT_EQ(ChooseCategoryName("", "").source, CategoryNameSource::None);
}

TEST(CategorySearch, KeywordsAndAnswers) {
  struct Case {
    std::string title, name;
    std::array<std::string, 3> keywords;
  };
  // First the title joined with the name, without percent signs; then the name as it is, "10%羊毛"
  // keeping its sign; then the part of the name before "、", empty when there is no such mark.
  // Without a name the title is left as the one keyword.
  const Case cases[] = {
      {"夏装%折", "狗狗窝、笼", {"夏装折狗狗窝、笼", "狗狗窝、笼", "狗狗窝"}},
      {"标题", "10%羊毛", {"标题10羊毛", "10%羊毛", ""}},
      {"标题", "", {"标题", "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CategorySearchKeywords(c.title, c.name), c.keywords) << c.name;
  }
  // The bytes of the keyword are all escaped, plain letters too, after conversion to GB2312: "A"
  // gives %41, the blank %20 and "苏" %CB%D5.
  EXPECT_EQ(CategorySearchUrl("http://127.0.0.1:8", "A 苏"),
            "http://127.0.0.1:8/auction/json/get_category.htm?isB2CSeller=false&is3CSeller=false"
            "&isSynergicSeller=false&isAliMall=false&isFinancingSeller=false"
            "&_input_charset=gb2312&keyword=%41%20%CB%D5");

  // The first sid counts. One with anything but digits is refused as a whole, so "12,34" does not
  // become 12.
  const std::pair<std::string, std::string> answers[] = {
      {R"({"list":[{"sid":"50012345","name":"a"},{"sid":"1","name":"b"}]})", "50012345"},
      {R"({"list":[]})", ""},
      {R"({"sid":"../../x"})", ""},
      {R"({"sid":"12,34"})", ""},
      {R"({"sid":""})", ""},
  };
  for (const auto& [answer, cid] : answers) EXPECT_EQ(CidFromSearchAnswer(answer), cid) << answer;
}

TEST(PublishRequest, BodyAndHeaders) {
  EXPECT_EQ(PublishRequestBody("tok; a=1", "0123456789abcdef0123456789abcdef", "1031919"),
            "tok; a=1\r\n\r\n_csrf_token=0123456789abcdef0123456789abcdef&previewMode=&site="
            "&tradeType=1&operator=new&offerDraftId=&fromWhere=normal&adGroupId=&productId="
            "&details=&subject=&unit=&price=0.0&picUrl=&isCategoryChanged=true"
            "&currentPage=chooseCategory&topCategoryId=&secondCategoryId=1031919&catType=0");
  // An id that is not a number cannot add fields of its own.
  EXPECT_NE(PublishRequestBody("", "", "1&price=9").find("secondCategoryId=1%26price%3D9&"),
            std::string::npos);
  EXPECT_EQ(PublishRequestHeaders("https://offer.1688.com"),
            "User-Agent: Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like "
            "Gecko) Chrome/31.0.1650.63 Safari/537.36 TheWorld 6\r\n"
            "content-type: application/x-www-form-urlencoded\r\n"
            "Referer: http://offer.1688.com/offer/post/choose_category.htm?operator=new"
            "&fromWhere=normal");
  // pathValues has to come in escaped already: "1%3A2" goes into the address unchanged, and
  // escaping it once more would make it "1%253A2".
  EXPECT_EQ(SpuLevelUrl("http://h", "7", "1%3A2"),
            "http://h/spu/ajax/getLevelInfoByPath.htm?callback=jQuery172097093808716732_"
            "1472268712951&catId=7&pathValues=1%3A2");
}

std::vector<std::string> Texts(const std::vector<AttributePair>& pairs) {
  std::vector<std::string> texts;
  for (const AttributePair& pair : pairs) texts.push_back(pair.id + "=" + pair.value);
  return texts;
}

TEST(AttributePairs, IdsFromThePublishPageAndTheLevelAnswers) {
  // The last piece shows the clean-up of a value: in "a,b&amp；c&le;d" the comma turns into "|",
  // "&amp；" into "&" even with its full-width semicolon, and "&le;" into "≤", which gives
  // "a|b&c≤d".
  const std::string page =
      "<p>详细页面。无冒号，品牌:A牌，颜色:红色，型号:X1，材质:棉，尺寸:10:20，产地:中国，"
      "材质:棉，用途:a,b&amp；c&le;d。我们还为</p>";
  PublishForm publish;
  publish.page = ReadPublishPage(
      "<input value=\"[{&quot;childrenFids&quot;:[],&quot;fid&quot;:2176,&quot;name&quot;:"
      "&quot;品牌&quot;},{&quot;childrenFids&quot;:[3000],&quot;fid&quot;:1001,&quot;name&quot;:"
      "&quot;颜色&quot;,&quot;values&quot;:[{&quot;name&quot;:&quot;红色&quot;,&quot;vid&quot;:"
      "555}]},{&quot;childrenFids&quot;:[],&quot;fid&quot;:287,&quot;name&quot;:&quot;材质&quot;},"
      "{&quot;childrenFids&quot;:[],&quot;fid&quot;:9,&quot;name&quot;:&quot;用途&quot;}]\">\n");
  // Attribute 3000 is a dependant of 1001. Its value X1 is looked up here, which gives 77, and as
  // it has a dependant itself, a second request follows with the path 1001:555>3000:77 in escaped
  // form.
  const std::string level =
      "jQuery1({\"result\":[{\"fid\":3000,\"name\":\"型号\",\"childrenFids\":[3001],"
      "\"values\":[{\"name\":\"X1\",\"vid\":77},{\"name\":\"X2\",\"vid\":78}]}]})\n";
  const std::string child = "jQuery1({\"result\":[{\"fid\":3001,\"name\":\"产地\"}]})\n";
  std::vector<std::string> asked;
  const std::vector<AttributePair> pairs =
      BuildAttributePairs(page, publish, [&](const std::string& path) {
        asked.push_back(path);
        return asked.size() == 1 ? level : child;
      });
  // In sentence order; the pieces without a value or an id are left out.
  EXPECT_EQ(Texts(pairs), (std::vector<std::string>{"2176=A牌", "1001=红色", "3000=X1", "287=棉",
                                                    "3001=中国", "287=棉", "9=a|b&c≤d"}));
  // 用途 follows an attribute with an empty list of dependants, which is not its own.
  EXPECT_EQ(asked, (std::vector<std::string>{"1001%3A555", "1001%3A555%3E3000%3A77"}));
  ASSERT_EQ(publish.others.size(), 2u);  // the level answers, read
  EXPECT_EQ(publish.others[0].fid, "3000");
  EXPECT_EQ(publish.others[1].fid, "3001");
}

TEST(AttributePairs, NoSentenceGivesNone) {
  PublishForm publish;
  int asked = 0;
  EXPECT_TRUE(BuildAttributePairs("<html/>", publish, [&](const std::string&) {
                ++asked;
                return std::string();
              }).empty());
  EXPECT_EQ(asked, 0);
}

// A level's child takes its value from the first piece that names it, also
// when the piece comes later in the sentence or repeats; a name only the
// levels know takes its id from them.
TEST(AttributePairs, ChildValueAndLevelIdsWhateverTheOrder) {
  // 产地 stands first, but its id 3001 appears only in the second level answer, so a piece must be
  // able to get its id after later pieces have been read. 无名 has no id on the page or in a level
  // and is left out.
  const std::string sentence = "产地:中国，品牌:A牌，品牌:A牌，型号:X2，无名:1";
  PublishForm publish;
  publish.page = ReadPublishPage(
      "{&quot;childrenFids&quot;:[3000],&quot;fid&quot;:2176,&quot;name&quot;:&quot;品牌&quot;,"
      "&quot;values&quot;:[{&quot;name&quot;:&quot;A牌&quot;,&quot;vid&quot;:91}]}");
  const std::string level =
      "jQuery1({\"result\":[{\"fid\":3000,\"name\":\"型号\",\"childrenFids\":[3001],"
      "\"values\":[{\"name\":\"X2\",\"vid\":78}]}]})\n";
  const std::string child = "jQuery1({\"result\":[{\"fid\":3001,\"name\":\"产地\"}]})\n";
  std::vector<std::string> asked;
  const std::vector<AttributePair> pairs =
      BuildAttributePairsFromSentence(sentence, publish, [&](const std::string& path) {
        asked.push_back(path);
        // Odd requests get the level, even ones its child, because each of the two 品牌 pieces sends
        // a pair of requests.
        return asked.size() % 2 ? level : child;
      });
  EXPECT_EQ(Texts(pairs),
            (std::vector<std::string>{"3001=中国", "2176=A牌", "2176=A牌", "3000=X2"}));
  // Each 品牌 piece asks for its levels; the child's value is X2's.
  EXPECT_EQ(asked, (std::vector<std::string>{"2176%3A91", "2176%3A91%3E3000%3A78", "2176%3A91",
                                             "2176%3A91%3E3000%3A78"}));
}

}  // namespace
}  // namespace plexomar
