/*
 * Collects form attributes from a publish page or an SPU level answer into one flat list, then
 * finds attributes and value ids in such lists by name. Both readers parse the JSON and hand its
 * root to CollectAttributes; they differ in how they locate that JSON. The lookups fold case on
 * both sides, and the pointers they return point into the form's own vectors, so they hold only
 * while those vectors stay unchanged.
 */
#include "pages/publish_form.h"

#include "pages/json_answer.h"
#include "pages/property_list.h"

namespace plexomar {

namespace dom = simdjson::dom;

namespace {

// Every object with a "fid" below node, in document order.
void CollectAttributes(dom::element node, int depth, std::vector<FormAttribute>& out) {
  if (depth > 32) return;
  dom::object object;
  if (node.get(object) == simdjson::SUCCESS) {
    if (const JsonNode fid = JsonChild(node, "fid")) {
      FormAttribute attribute;
      attribute.fid = JsonText(fid);
      attribute.name = JsonText(JsonChild(node, "name"));
      for (dom::element child : JsonItems(JsonChild(node, "childrenFids")))
        attribute.childrenFids.push_back(JsonText(child));
      for (dom::element value : JsonItems(JsonChild(node, "values")))
        attribute.values.emplace_back(JsonText(JsonChild(value, "name")),
                                      JsonText(JsonChild(value, "vid")));
      // An object with an empty fid is not listed, but the walk below still goes into its fields.
      if (!attribute.fid.empty()) out.push_back(std::move(attribute));
    }
    for (dom::key_value_pair field : object) CollectAttributes(field.value, depth + 1, out);
    return;
  }
  for (dom::element item : JsonItems(node)) CollectAttributes(item, depth + 1, out);
}

const FormAttribute* FindNamed(const std::vector<FormAttribute>& attributes,
                               const std::string& folded, bool holding) {
  for (const FormAttribute& a : attributes) {
    const std::string name = FoldCase(a.name);
    // Every name holds the empty text, so an empty search must not match here; it would return the
    // first attribute.
    if (holding ? !folded.empty() && name.find(folded) != std::string::npos : name == folded)
      return &a;
  }
  return nullptr;
}

}  // namespace

// The exact pass covers the whole page first: with "Size chart" before "Size", asking for "size"
// gives the second.
const FormAttribute* PublishForm::OnPage(std::string_view name) const {
  const std::string folded = FoldCase(name);
  const FormAttribute* found = FindNamed(page, folded, false);
  return found ? found : FindNamed(page, folded, true);
}

// A partial match on the page wins over an exact one among the others.
const FormAttribute* PublishForm::Anywhere(std::string_view name) const {
  if (const FormAttribute* found = OnPage(name)) return found;
  const std::string folded = FoldCase(name);
  const FormAttribute* found = FindNamed(others, folded, false);
  return found ? found : FindNamed(others, folded, true);
}

std::string PublishForm::ValueId(std::string_view name) const {
  const std::string folded = FoldCase(name);
  for (const FormAttribute& a : page)
    for (const auto& [valueName, vid] : a.values)
      if (FoldCase(valueName) == folded) return vid;
  return {};
}

std::vector<FormAttribute> ReadPublishPage(std::string_view page) {
  // The list may stand in an attribute's value, written with entities.
  const std::string text = JsonFromHtmlText(page);
  std::vector<FormAttribute> attributes;
  // An object, or a list of them, that names a "fid" is the form's data
  // wherever it stands; what does not read (script code) is passed over.
  for (std::size_t at = text.find_first_of("[{"); at != std::string::npos;
       at = text.find_first_of("[{", at + 1)) {
    const std::size_t end = ScriptValueEnd(text, at);
    // Only this bracket is given up; the search resumes one character on, so a list inside it can
    // still be read.
    if (end == std::string_view::npos) continue;
    const std::string_view data = std::string_view(text).substr(at, end - at);
    if (data.find("\"fid\"") == std::string_view::npos) continue;
    const ParsedJson parsed(data, true);
    if (!parsed.Ok()) continue;
    CollectAttributes(parsed.Root(), 0, attributes);
    // Resumes after the value read, so its nested objects are not collected twice: with end at 50,
    // at becomes 49 and the next search starts at 50.
    at = end - 1;
  }
  return attributes;
}

std::vector<FormAttribute> ReadSpuLevelAnswer(std::string_view answer) {
  std::vector<FormAttribute> attributes;
  const ParsedJson parsed(JsonpArgument(answer), true);
  if (parsed.Ok()) CollectAttributes(parsed.Root(), 0, attributes);
  return attributes;
}

}  // namespace plexomar
