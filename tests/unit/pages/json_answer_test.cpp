/*
 * Table-driven checks of the text repairs that turn loosely written page data into parseable JSON:
 * quoting bare keys, cutting an assigned value out of a script, unwrapping a callback and decoding
 * entities. The tables pair an input with the exact text expected, and a mismatch prints that
 * input. The last test covers the parsing wrapper, which reports bad text through its state rather
 * than by throwing.
 */
#include "pages/json_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plexomar {
namespace {

TEST(StrictJson, BareKeysAndSingleQuotesOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"{1:2}", "{\"1\":2}"},
      {"{ 12 : [1,2,3], \"a\":{34:0.40}}", "{ \"12\" : [1,2,3], \"a\":{\"34\":0.40}}"},
      {"{\"s\":\"{5:6}, 7:8\"}", "{\"s\":\"{5:6}, 7:8\"}"},    // inside a string
      {"{\"s\":\"a\\\",9:1\"}", "{\"s\":\"a\\\",9:1\"}"},      // after an escaped quote
      {"{\"s\":\"a\\\\\",9:1}", "{\"s\":\"a\\\\\",\"9\":1}"},  // after an escaped backslash
      {"[1,2,{3:4}]", "[1,2,{\"3\":4}]"},
      {"{\"x\":-1,\"y\":2}", "{\"x\":-1,\"y\":2}"},
      {"{name:1,\n $ref : 'x'}", "{\"name\":1,\n \"$ref\" : \"x\"}"},
      {"{'a':'it\\'s \"q\"'}", "{\"a\":\"it's \\\"q\\\"\"}"},
      {"[true, null, {k: false}]", "[true, null, {\"k\": false}]"},
      {"{\"a\":\"x\ny\t\"}", "{\"a\":\"x\\u000ay\\u0009\"}"},  // raw control characters
  };
  // Output is compared byte for byte, so spaces and newlines between tokens have to survive the
  // rewrite.
  for (const auto& c : cases) EXPECT_EQ(StrictJson(c.in), c.out) << c.in;
}

// The name must match whole and be followed by a single equals sign: searching for a skips both
// a==1 and the tail of ba=3, then accepts newlines around the sign.
TEST(AssignedValue, TheWholeValueWhateverItHolds) {
  const struct {
    const char* script;
    const char* name;
    const char* value;
  } cases[] = {
      {"var a={\"x\":\"}\"};b=2", "a", "{\"x\":\"}\"}"},
      {"window.a = [1,[2],'];'] ;", "window.a", "[1,[2],'];']"},
      {"if(a==1){} ba=3; a\n=\n'x'", "a", "'x'"},
      {"a=12.5e3,", "a", "12.5e3"},
      {"a={\"open\":1", "a", ""},  // never closes
      {"a&&b", "a", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AssignedValue(c.script, c.name), c.value) << c.script;
}

TEST(JsonpArgument, TheCallsArgumentElseTheText) {
  const struct {
    const char* answer;
    const char* argument;
  } cases[] = {
      {"jQuery17_1({\"a\":1})", "{\"a\":1}"},
      {" cb ( {\"a\":1} ) ;\n", "{\"a\":1}"},
      {"{\"a\":1}", "{\"a\":1}"},
      {"  [1]  ", "[1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonpArgument(c.answer), c.argument) << c.answer;
}

// Decoding is a single pass: &amp;lt; ends as &lt; and is not decoded again to a bare bracket.
TEST(JsonFromHtmlText, DecodesTheEntitiesOfQuotedJson) {
  EXPECT_EQ(JsonFromHtmlText("{&quot;a&quot;:&quot;x &amp;lt; &#39;y&#39;&quot;}"),
            "{\"a\":\"x &lt; 'y'\"}");
}

TEST(ParsedJson, ErrorsAreValues) {
  // The second argument admits bare keys and single quotes; without it, {a:1} below is an error.
  const ParsedJson good("{k:'v'}", true);
  ASSERT_TRUE(good.Ok());
  EXPECT_EQ(JsonText(JsonChild(good.Root(), "k")), "v");
  for (const char* text : {"", "{", "{\"a\":}", "{a:1}"}) {
    const ParsedJson bad(text);
    EXPECT_FALSE(bad.Ok()) << text;
    EXPECT_FALSE(bad.Error().empty());
  }
}

}  // namespace
}  // namespace plexomar
