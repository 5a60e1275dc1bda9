#include "pages/description_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plexomar {
namespace {

// One description in the ways a script may write it: the HTML comes out the
// same from each, escapes decoded as JSON decodes them.
TEST(OfferDetailsContent, TheSameDescriptionInEveryFormatting) {
  const std::string html =
      "<p class=\"a\">中 😀</p>\n\t<img src=\"https://cbu01.alicdn.com/a.jpg\">C:\\dir";
  const std::vector<std::string> answers = {
      // compact, as the service writes it
      R"(var offer_details={"content":"<p class=\"a\">中 😀<\/p>\n\t<img src=\"https:\/\/cbu01.alicdn.com\/a.jpg\">C:\\dir"};)",
      // blanks and line breaks between the tokens
      "var offer_details = {\n  \"content\" : \"<p class=\\\"a\\\">中 😀</p>\\n\\t<img "
      "src=\\\"https://cbu01.alicdn.com/a.jpg\\\">C:\\\\dir\"\n} ;\nvar x=1;",
      // keys in another order, another variable before it
      R"(var offer_detailsOld={"content":"no"};var offer_details={"other":{"content":"no"},"content":"<p class=\"a\">中 😀</p>\n\t<img src=\"https://cbu01.alicdn.com/a.jpg\">C:\\dir","n":[1,{"a":"}"}]};)",
      // every character an escape may stand for escaped, a surrogate pair too
      R"(window.offer_details={"content":"\u003cp class=\u0022a\u0022>\u4e2d \ud83d\ude00\u003c\/p>\u000a\u0009<img src=\"https:\/\/cbu01.alicdn.com\/a.jpg\">C:\u005cdir"})",
      // single quotes, a bare key
      "var offer_details={content:'<p class=\"a\">中 😀</p>\\n\\t<img "
      "src=\"https://cbu01.alicdn.com/a.jpg\">C:\\\\dir'};",
  };
  for (const std::string& answer : answers) EXPECT_EQ(OfferDetailsContent(answer), html) << answer;
}

TEST(OfferDetailsContent, NothingWithoutTheObject) {
  for (const char* answer : {"var desc='<p>x</p>';", "var offer_details={\"content\":\"<p>cut",
                             "offer_details==1", "var offer_details={\"content\":\"\\x41\"};", ""})
    EXPECT_EQ(OfferDetailsContent(answer), "") << answer;
}

}  // namespace
}  // namespace plexomar
