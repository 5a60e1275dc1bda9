/*
 * Checks that the category id comes from the first list entry of a search answer, in strict JSON,
 * JSONP or loose JavaScript, and that anything but plain digits gives an empty text.
 */
#include "pages/category_search_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace plexomar {
namespace {

// One answer in the formattings servers give it: the category is the same.
TEST(CategoryIdOfSearchAnswer, TheSameAnswerInEveryFormatting) {
  // The third answer holds catSid and xsid before the real key, so matching only the end of a key
  // name would give 7 or 9.
  const char* answers[] = {
      R"({"list":[{"sid":"50012345","name":"女装\/T恤"},{"sid":"1","name":"b"}]})",
      "{\n  \"list\" : [\n    { \"sid\" : \"50012345\", \"name\" : \"女装/T恤\" },\n"
      "    { \"sid\" : \"1\" }\n  ]\n}\n",
      R"({"catSid":"7","list":[{"name":"女装/T恤","xsid":"9","sid":"50012345"},{"sid":"1"}]})",
      R"({"list":[{"sid":"\u0035\u0030\u0030\u00312345","name":"\u5973\u88c5\/T\u6064"}]})",
      R"(jsonp12({"list":[{"sid":50012345}]});)",
      R"({list:[{sid:'50012345'}]})",
  };
  for (const char* answer : answers)
    EXPECT_EQ(CategoryIdOfSearchAnswer(answer), "50012345") << answer;
}

TEST(CategoryIdOfSearchAnswer, OnlyDigitsMakeACategory) {
  // A partly numeric value is refused whole: "12,34" must not give 12, nor -5 give 5.
  for (const char* answer :
       {R"({"list":[]})", R"({"sid":"../../x"})", R"({"sid":"12,34"})", R"({"sid":""})",
        R"({"sid":null})", R"({"sid":-5})", "<html>502</html>", ""})
    EXPECT_EQ(CategoryIdOfSearchAnswer(answer), "") << answer;
}

}  // namespace
}  // namespace plexomar
