/*
 * Checks that attribute lists embedded in publish pages, and the deeper levels fetched as callback
 * answers, read the same however they are written. The parsed attributes are flattened to one text
 * and compared with a single expected text across several formattings. The last test fills a form
 * by hand and checks how names are looked up in the page's own attributes and in the others.
 */
#include "pages/publish_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plexomar {
namespace {

// Writes one line per attribute as fid, name, [child ids], {value=id}. Order is kept and empty
// lists still show their brackets, so a lost, extra or reordered entry changes the text.
std::string Describe(const std::vector<FormAttribute>& attributes) {
  std::string text;
  for (const FormAttribute& a : attributes) {
    text += a.fid + " " + a.name + " [";
    for (const std::string& c : a.childrenFids) text += c + ",";
    text += "] {";
    for (const auto& [name, vid] : a.values) text += name + "=" + vid + ",";
    text += "}\n";
  }
  return text;
}

// One attribute list as publish pages embed it: entity-escaped in an input's
// value, or in a script, written by different writers.
TEST(ReadPublishPage, TheSameListInEveryFormatting) {
  // The second attribute has no values key in any page, which must read as an empty list and not
  // drop the attribute.
  const std::string expected = "2176 品牌 [3000,] {A牌=91,}\n3216 颜色 [] {}\n";
  const std::string pages[] = {
      "<input type=\"hidden\" value=\"[{&quot;childrenFids&quot;:[3000],&quot;fid&quot;:2176,"
      "&quot;name&quot;:&quot;品牌&quot;,&quot;values&quot;:[{&quot;name&quot;:&quot;A牌&quot;,"
      "&quot;vid&quot;:91}]},{&quot;childrenFids&quot;:[],&quot;fid&quot;:3216,&quot;name&quot;:"
      "&quot;颜色&quot;}]\">",
      "<script>function f(){if(a){b()}}\nvar attributes = [\n  { \"childrenFids\" : [ 3000 ],\n"
      "    \"fid\" : 2176, \"name\" : \"品牌\",\n    \"values\" : [ { \"name\" : \"A牌\", "
      "\"vid\" : 91 } ] },\n  { \"childrenFids\" : [ ], \"fid\" : 3216, \"name\" : \"颜色\" }\n];"
      "</script>",
      R"(<script>var a=[{"values":[{"vid":91,"name":"A牌"}],"name":"品牌","fid":2176,)"
      R"("childrenFids":[3000]},{"name":"颜色","fid":3216,"childrenFids":[]}];</script>)",
      R"(<script>var a=[{"childrenFids":[3000],"fid":2176,"name":"\u54c1\u724c","values":)"
      R"([{"name":"A\u724c","vid":91}]},{"childrenFids":[],"fid":3216,"name":"\u989c\u8272"}]</script>)",
  };
  for (const std::string& page : pages)
    EXPECT_EQ(Describe(ReadPublishPage(page)), expected) << page;
}

TEST(ReadSpuLevelAnswer, TheSameAnswerInEveryFormatting) {
  const std::string expected = "3000 型号 [3001,] {X1=77,}\n";
  const char* answers[] = {
      R"(jQuery17_1({"result":[{"fid":3000,"name":"型号","childrenFids":[3001],"values":[{"name":"X1","vid":77}]}]}))",
      "jQuery17_1( {\n \"result\" : [ { \"fid\" : 3000 , \"name\" : \"型号\" , \"childrenFids\" : "
      "[ 3001 ] , \"values\" : [ { \"name\" : \"X1\" , \"vid\" : 77 } ] } ] } );\n",
      R"({"result":[{"values":[{"vid":77,"name":"X1"}],"childrenFids":[3001],"name":"\u578b\u53f7","fid":3000}]})",
  };
  for (const char* answer : answers)
    EXPECT_EQ(Describe(ReadSpuLevelAnswer(answer)), expected) << answer;
  // An answer that is not JSON gives an empty list, with no error to handle.
  EXPECT_EQ(Describe(ReadSpuLevelAnswer("<html>error</html>")), "");
}

// An exact name beats a containing one even when it comes later: 颜色 is also part of 主颜色, which
// stands first, yet fid 2 is returned. The partial name 主颜 has no exact match and falls back to
// fid 1.
TEST(PublishForm, NamesExactFirstThenHeldAndThePageBeforeTheOthers) {
  PublishForm form;
  form.page = {{"1", "主颜色", {}, {{"红", "5"}}}, {"2", "颜色", {}, {}}};
  form.others = {{"3", "型号", {}, {}}, {"4", "尺码", {}, {}}};
  EXPECT_EQ(form.OnPage("颜色")->fid, "2");
  EXPECT_EQ(form.OnPage("主颜")->fid, "1");
  // This lookup stops at the page's own attributes, so a name held only by the others gives null;
  // Anywhere goes on to find it as fid 3.
  EXPECT_EQ(form.OnPage("型号"), nullptr);
  EXPECT_EQ(form.Anywhere("型号")->fid, "3");
  EXPECT_EQ(form.Anywhere("鞋码"), nullptr);
  EXPECT_EQ(form.ValueId("红"), "5");
  EXPECT_EQ(form.ValueId("蓝"), "");
}

}  // namespace
}  // namespace plexomar
