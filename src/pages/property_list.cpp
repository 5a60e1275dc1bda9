/*
 * Parses a property list once and keeps its properties, values and sales declarations for lookup
 * by name, alias or pid. The catalogue's constructor hands the tree to a reader that walks it and
 * adds records back to the catalogue. The maps hold positions in the record lists, and lookups
 * return pointers into those lists, so the pointers must not be used after the catalogue is gone
 * or has been added to. Names and aliases are folded both when stored and when asked for.
 */
#include "pages/property_list.h"

#include "pages/json_answer.h"

namespace plexomar {

namespace dom = simdjson::dom;

namespace {

// Code point of the UTF-8 sequence at text[i] and its length; a stray byte
// stands for itself.
char32_t DecodeAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  const auto follows = [&](std::size_t n) {
    // Checked before the following bytes are read, so a sequence cut off at the end of the text is
    // not read past it.
    if (i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((byte(k) & 0xC0) != 0x80) return false;
    return true;
  };
  // C0 and C1 never start valid UTF-8. The bytes C3 89 give 3 * 64 + 9 = 0xC9, the letter É.
  if (lead >= 0xC2 && lead < 0xE0 && follows(2)) {
    length = 2;
    return (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (lead >= 0xE0 && lead < 0xF0 && follows(3)) {
    length = 3;
    return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  // Four-byte sequences land here too and pass byte by byte, unfolded.
  length = 1;
  return lead;
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes are enough: DecodeAt yields nothing above 0xFFFF.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t Fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  // These Cyrillic capitals lie 0x50 before their small letters: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  // Full-width letters fold to full-width ones, so they still differ from ASCII.
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  if (c == 0x212A) return 'k';  // the Kelvin sign
  if (c == 0x17F) return 's';   // the long s
  return c;
}

bool Flag(JsonNode object, std::string_view key, bool& value) {
  const JsonNode node = JsonChild(object, key);
  bool flag = false;
  // Only a JSON boolean counts, not the text "true"; otherwise value stays untouched and the
  // caller learns that the flag is missing.
  if (!node || node->get(flag) != simdjson::SUCCESS) return false;
  value = flag;
  return true;
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const char32_t c = DecodeAt(text, i, length);
    if (length == 1) {
      // A stray byte must not go through Fold: 0xC9 alone would be taken for É and changed.
      out += c < 0x80 ? static_cast<char>(Fold(c)) : text[i];  // a stray byte stays
    } else {
      Encode(Fold(c), out);
    }
    i += length;
  }
  return out;
}

// Walks the parsed list in document order: wherever the list's wrappers put
// them, objects with a value's keys are values, objects with a property's
// keys are properties, and a property's sales flags make it a declaration.
class PropertyListReader {
 public:
  explicit PropertyListReader(PropertyCatalogue& catalogue) : catalogue_(catalogue) {}

  void Walk(dom::element node, int depth) {
    // Bounds the recursion; whatever lies deeper is left out without an error.
    if (depth > kDepth) return;
    dom::array array;
    if (node.get(array) == simdjson::SUCCESS) {
      for (dom::element item : array) Walk(item, depth + 1);
      return;
    }
    dom::object object;
    if (node.get(object) != simdjson::SUCCESS) return;
    // The object comes before its members, so an outer record is stored ahead of those nested in
    // it.
    Take(node);
    for (dom::key_value_pair field : object) Walk(field.value, depth + 1);
  }

 private:
  // A real list is four or five levels deep.
  static constexpr int kDepth = 32;

  void Take(JsonNode object) {
    const auto has = [&](std::string_view key) { return JsonChild(object, key).has_value(); };
    const auto text = [&](std::string_view key) { return JsonText(JsonChild(object, key)); };
    if (has("name_alias") && has("pid") && has("prop_name") && has("vid")) {
      catalogue_.Add(ListedValue{text("pid"), text("vid"), text("name_alias"), text("prop_name")});
      // A value is not also tried as a property, but Walk still goes through its members.
      return;
    }
    if (!has("name")) return;
    if (has("pid") && has("parent_pid") && has("parent_vid"))
      catalogue_.Add(
          ListedProperty{text("pid"), text("name"), text("parent_pid"), text("parent_vid")});
    SalesDeclaration sales{text("name")};
    bool sale = false, item = true, key = true, multi = false, enumerated = false;
    // All eight flags must be there as booleans: sale, multi and enum true, item and key false,
    // the last three either way, as they are kept in the declaration. An object already added as a
    // property can be a declaration as well.
    if (Flag(object, "is_sale_prop", sale) && sale && Flag(object, "is_item_prop", item) && !item &&
        Flag(object, "is_key_prop", key) && !key && Flag(object, "multi", multi) && multi &&
        Flag(object, "is_enum_prop", enumerated) && enumerated &&
        Flag(object, "is_color_prop", sales.colour) && Flag(object, "is_input_prop", sales.input) &&
        Flag(object, "must", sales.must))
      catalogue_.sales_.push_back(std::move(sales));
  }

  PropertyCatalogue& catalogue_;
};

PropertyCatalogue::PropertyCatalogue(std::string_view listText) {
  // A blank list gives an empty catalogue and no error, where the parser would report one.
  if (listText.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
  // Read as strict JSON, with or without a JSONP call around it. The tree ends with the
  // constructor; the records hold their own strings.
  const ParsedJson parsed(JsonpArgument(listText));
  if (!parsed.Ok()) {
    error_ = parsed.Error();
    return;
  }
  PropertyListReader(*this).Walk(parsed.Root(), 0);
}

void PropertyCatalogue::Add(ListedProperty property) {
  // size() before push_back is the position the property is about to get. The name is folded
  // before the move below empties it.
  byName_[FoldCase(property.name)].push_back(properties_.size());
  properties_.push_back(std::move(property));
}

void PropertyCatalogue::Add(ListedValue value) {
  byAlias_[FoldCase(value.alias)].push_back(values_.size());
  // The pid is stored as it stands, without folding, and ValuesOf looks it up the same way.
  byPid_[value.pid].push_back(values_.size());
  values_.push_back(std::move(value));
}

std::vector<const ListedProperty*> PropertyCatalogue::Named(std::string_view name) const {
  std::vector<const ListedProperty*> found;
  // Properties sharing a folded name come back together in document order; an unknown name gives
  // an empty list.
  if (const auto it = byName_.find(FoldCase(name)); it != byName_.end())
    for (std::size_t i : it->second) found.push_back(&properties_[i]);
  return found;
}

std::vector<const ListedValue*> PropertyCatalogue::ValuesNamed(std::string_view alias) const {
  std::vector<const ListedValue*> found;
  if (const auto it = byAlias_.find(FoldCase(alias)); it != byAlias_.end())
    for (std::size_t i : it->second) found.push_back(&values_[i]);
  return found;
}

std::vector<const ListedValue*> PropertyCatalogue::ValuesOf(std::string_view pid) const {
  std::vector<const ListedValue*> found;
  if (const auto it = byPid_.find(std::string(pid)); it != byPid_.end())
    for (std::size_t i : it->second) found.push_back(&values_[i]);
  return found;
}

}  // namespace plexomar
