/*
 * Rewrites an attribute sentence, whose pairs end in full-width commas, as "name:value;" text;
 * page text and the item's stored sentence both go through BuildAttributeTextFromSentence.
 */
#include "generate/attribute_text.h"

#include "regex/regex_object.h"
#include "web/text_utils.h"

namespace plexomar {

std::string ItemAttributeSentence(const ItemContext& ctx) {
  return ctx.page.attributeSentence;
}

std::string BuildAttributeText(std::string_view pageText) {
  return BuildAttributeTextFromSentence(PageAttributeSentence(pageText));
}

std::string BuildAttributeTextFromSentence(std::string_view sentence) {
  // A trailing full-width comma lets the last pair match like the others.
  std::string block(sentence);
  block += "，";
  // ';' separates pairs in the result, so the page's own ones become full-width.
  block = ReplaceAll(block, ";", "；");

  RegexObject pairs;
  // The name stops at the first colon, so "尺寸:10:20，" keeps "10:20" as its value.
  pairs.Create("(.*?):(.*?)，");
  const int count = pairs.Execute(block);
  std::string text;
  for (int i = 1; i <= count; ++i) {
    const std::string name = pairs.GroupText(i, 1);
    const std::string values = pairs.GroupText(i, 2);
    std::size_t from = 0;
    // Runs at least once, so an empty value still gives "name:;".
    while (true) {
      const std::size_t comma = values.find(',', from);
      text += name;
      text += ':';
      text.append(values, from, comma == std::string::npos ? std::string::npos : comma - from);
      text += ';';
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  // Widening the semicolons also changed "&amp;", so the entity is matched in its widened form.
  return ReplaceAll(text, "&amp；", "&");
}

void BuildItemAttributeText(ItemContext& ctx) {
  // Other formats leave ctx.attributeText untouched.
  if (ctx.format != PackageFormat::TaobaoCsv) return;
  ctx.attributeText = BuildAttributeTextFromSentence(ItemAttributeSentence(ctx));
}

}  // namespace plexomar
