#include "pages/sku_extract.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "regex/regex_object.h"
#include "web/ascii_text.h"
#include "web/text_utils.h"

namespace plexomar {

namespace {

constexpr std::string_view kGrave = "`";

constexpr std::string_view kQ = "\"";

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  out += kQ;
  out += text;
  out += kQ;
  return out;
}

constexpr std::string_view kSkuMapMarker = "\"skuMap\":{";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The map from its '{' to the matching '}' (or the end of a cut-off page),
// with the spaces between its tokens taken out.
std::string CompactMap(std::string_view text) {
  std::string out;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t start = i++;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      out.append(text.substr(start, std::min(i + 1, text.size()) - start));
      continue;
    }
    if (IsSpace(c)) continue;
    out += c;
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) break;
  }
  return out;
}

// The text the SKU map readers look at. Pages written the usual way hold the
// compact "skuMap":{ and are read as they are. Others write "skuMap": { or a
// bare skuMap:{ (a script's object rather than JSON); their map is handed on as
// "skuMap":{…} with the spaces between tokens out, the form both readers know.
std::string_view SkuMapSource(std::string_view page, std::string& storage) {
  if (page.find(kSkuMapMarker) != std::string_view::npos) return page;
  constexpr std::string_view kName = "skuMap";
  for (std::size_t at = page.find(kName); at != std::string_view::npos;
       at = page.find(kName, at + kName.size())) {
    std::size_t p = at + kName.size();
    const char before = at > 0 ? page[at - 1] : ' ';
    if (before == '"' || before == '\'') {
      if (p >= page.size() || page[p] != before) continue;
      ++p;
    } else if (std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '$' ||
               before == '.') {
      continue;
    }
    while (p < page.size() && IsSpace(page[p])) ++p;
    if (p >= page.size() || page[p] != ':') continue;
    ++p;
    while (p < page.size() && IsSpace(page[p])) ++p;
    if (p >= page.size() || page[p] != '{') continue;
    storage = "\"skuMap\":";
    storage += CompactMap(page.substr(p));
    return storage;
  }
  return page;
}

}  // namespace

// ---- Business Assistant package --------------------------------------------

PriceRanges ReadPriceRanges(std::string_view page) {
  PriceRanges result;
  std::string x = TextBetween(page, "#引号priceRange#引号:[[", "]],");
  x = ReplaceAll(x, "], [", kGrave);
  x = ReplaceAll(x, ", ", ":");
  if (x.empty()) {
    RegexObject spans;
    spans.Create(R"~(data-range='{"begin":"(\d*?)","end":".*?","price":"(.*?)"}'>)~");
    const int count = spans.Execute(page);
    for (int i = 1; i <= count; ++i) {
      if (i > 1) x += kGrave;
      x += spans.GroupText(i, 1);
      x += ':';
      x += spans.GroupText(i, 2);
    }
  }
  if (x.empty()) {
    x = TextBetween(page, "&ge;", "</span>");
    x += ':';
    // The marker holds the page's line break; a page saved with LF ends has the same
    // markup with a bare LF.
    constexpr std::string_view kCrLf = "&yen;</span>\r\n    <span class=\"value\">";
    constexpr std::string_view kLf = "&yen;</span>\n    <span class=\"value\">";
    x += TextBetween(page, page.find(kCrLf) != std::string_view::npos ? kCrLf : kLf, "</span>");
    result.fallback = true;
  }
  result.text = std::move(x);
  return result;
}

std::string OlderSkuMapText(std::string_view page) {
  std::string storage;
  return TextBetween(SkuMapSource(page, storage), "skuMap#引号:{", "}}") + "}";
}

std::string BuildSkuArray(std::string_view page, const std::vector<AttributePair>& attributes) {
  return BuildSkuArrayFromMap(OlderSkuMapText(page), attributes);
}

namespace {

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where the value may stand in an attribute's value: at its start, or past
// its first character with no comma before it (a price range's "2,,15.00"
// does not hold "15.00"). The listing tool's own id patterns read them so.
bool HoldsSkuValue(std::string_view attribute, std::string_view value) {
  const std::size_t at = FindText(attribute, value, 0, true);
  return at != std::string_view::npos &&
         (at == 0 || attribute.substr(1, at - 1).find(',') == std::string_view::npos);
}

}  // namespace

std::string SkuValueAttributeId(const std::vector<AttributePair>& attributes,
                                std::string_view value, bool second) {
  const AttributePair* first = nullptr;
  for (const AttributePair& attribute : attributes) {
    if (!AllDigits(attribute.id) || !HoldsSkuValue(attribute.value, value)) continue;
    if (!second) return attribute.id;
    if (first) return attribute.id;
    first = &attribute;
  }
  return first ? first->id : std::string();
}

std::string BuildSkuArray(const std::vector<PageSku>& skus,
                          const std::vector<AttributePair>& attributes) {
  // What the map rewriting leaves of a page without SKUs.
  if (skus.empty()) return "[}]";
  std::unordered_map<std::string, std::string> firstIds, secondIds;
  const auto idOf = [&](std::unordered_map<std::string, std::string>& cache,
                        const std::string& value, bool second) -> const std::string& {
    auto it = cache.find(value);
    if (it != cache.end()) return it->second;
    return cache.emplace(value, SkuValueAttributeId(attributes, value, second)).first->second;
  };
  // A JSON string: a quote in a value is escaped, so it does not end the string.
  const auto text = [](std::string_view value) {
    std::string out;
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return Quoted(out);
  };
  const auto pair = [&text](std::string_view id, std::string_view value) {
    return text(id) + ":" + text(value);
  };
  std::string out = "[";
  for (const PageSku& sku : skus) {
    if (out.size() > 1) out += ',';
    out += "{" + Quoted("specAttributes") + ":{" + pair(idOf(firstIds, sku.first, false), sku.first);
    if (sku.twoValues) out += "," + pair(idOf(secondIds, sku.second, true), sku.second);
    out += "}," + pair("specId", sku.specId) + "," + pair("price", sku.price) + "," +
           Quoted("amountOnSale") + ":" + (sku.stock.empty() ? std::string("0") : sku.stock);
    if (!sku.skuId.empty()) out += "," + Quoted("skuId") + ":" + sku.skuId;
    out += '}';
  }
  return out + "]";
}

std::string BuildSkuArrayFromMap(std::string s, const std::vector<AttributePair>& attributes) {
  s = ReplaceAll(s, "canBookCount", "amountOnSale");
  s.insert(0, "},");
  s = ReplaceAll(s, "},\"", "#1#");
  s = ReplaceAll(s, "\":{\"", "#2#");
  s = ReplaceAll(s, "#1#", "},{\"specAttributes\":{\"");
  s = ReplaceAll(s, "#2#", "\"},\"");
  s.replace(s.find("},"), 2, "[");  // step 2 guarantees one
  s += ']';

  // Every match is taken from the array as it stood before any rewrite.
  RegexObject keys;
  keys.Create(R"~(butes":{"(.*?)"})~");
  const int count = keys.Execute(s);
  // The id of a value depends on the value alone, so each is looked up once,
  // and the array is rewritten in one pass instead of once per key: a map of
  // 100,000 entries would otherwise take hours.
  std::unordered_map<std::string, std::string> singleIds, firstIds, secondIds;
  const auto idOf = [&](std::unordered_map<std::string, std::string>& cache,
                        const std::string& value, bool second) -> const std::string& {
    auto it = cache.find(value);
    if (it != cache.end()) return it->second;
    return cache.emplace(value, SkuValueAttributeId(attributes, value, second)).first->second;
  };
  for (int i = 1; i <= count; ++i) {
    const std::string keyText = keys.GroupText(i, 1);
    const std::size_t gt = keyText.find("&gt;");
    if (gt == std::string::npos) {
      idOf(singleIds, keyText, false);
    } else {
      idOf(firstIds, keyText.substr(0, gt), false);
      idOf(secondIds, keyText.substr(gt + 4), true);
    }
  }

  // Every quoted text that is a key (or a pair of values) gets its ids.
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t open = s.find('"', pos);
    if (open == std::string::npos) break;
    const std::size_t close = s.find('"', open + 1);
    if (close == std::string::npos) break;
    out.append(s, pos, open - pos);
    const std::string text = s.substr(open + 1, close - open - 1);
    if (auto it = singleIds.find(text); it != singleIds.end()) {
      out += "\"" + it->second + "\":\"" + text + "\"";
    } else if (const std::size_t gt = text.find("&gt;"); gt != std::string::npos &&
                                                         firstIds.count(text.substr(0, gt)) &&
                                                         secondIds.count(text.substr(gt + 4))) {
      const std::string a = text.substr(0, gt), b = text.substr(gt + 4);
      out += "\"" + firstIds[a] + "\":\"" + a + "\",\"" + secondIds[b] + "\":\"" + b + "\"";
    } else {
      out.append(s, open, close - open + 1);
    }
    pos = close + 1;
  }
  out.append(s, std::min(pos, s.size()), std::string::npos);
  return out;
}

OlderSkuPictures ReadOlderSkuPictures(std::string_view page) {
  OlderSkuPictures found;
  RegexObject pictures;
  pictures.Create(R"~((img.*?)","name":"(.*?)"})~");
  const int count = pictures.Execute(page);
  if (count == 0) return found;
  found.pictures.reserve(static_cast<std::size_t>(count));
  for (int j = 1; j <= count; ++j)
    found.pictures.push_back({pictures.GroupText(j, 1), pictures.GroupText(j, 2)});

  RegexObject prop;
  prop.Create(R"~(imageUrl.*?prop":"(.*?)")~");
  prop.Execute(page);
  found.prop = prop.GroupText(1, 1);
  return found;
}

std::string BuildSkuPics(std::string_view page, const PublishForm& form) {
  const OlderSkuPictures found = ReadOlderSkuPictures(page);
  return BuildSkuPics(found.pictures, found.prop, form, {});
}

std::string PicturePath(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const std::size_t path = url.find('/', scheme + 3);
  return path == std::string_view::npos ? std::string() : std::string(url.substr(path + 1));
}

std::string BuildSkuPics(const std::vector<SalesPicture>& pictures, std::string_view prop,
                         const PublishForm& form, std::string_view fallbackFid) {
  if (pictures.empty()) return {};
  // Entries go in front, so the list ends up in reverse page order.
  std::string list;
  for (auto it = pictures.rbegin(); it != pictures.rend(); ++it)
    list += "{" + Quoted(it->value) + ":" + Quoted(it->url) + "},";

  const FormAttribute* attribute = prop.empty() ? nullptr : form.OnPage(prop);
  std::string id = attribute ? attribute->fid : std::string();
  if (id.empty()) id = std::string(fallbackFid);
  return "{" + Quoted(id) + ":[" + list + "]}";
}

// ---- Taobao Assistant package -------------------------------------------------

namespace {

// A small reader over the SKU map's JSON-like text. It never throws and stops
// at the end of the text; a truncated page gives the entries read so far.
class MapReader {
 public:
  explicit MapReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Advance() { ++pos_; }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')) {
      ++pos_;
    }
  }
  void SkipSpaceAndCommas() {
    while (!AtEnd() &&
           (Peek() == ',' || Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')) {
      ++pos_;
    }
  }
  // At a quote: the raw text up to the closing quote (escapes kept as written).
  std::string_view ReadString() {
    ++pos_;
    const std::size_t start = pos_;
    while (!AtEnd() && Peek() != '"') pos_ += Peek() == '\\' ? 2 : 1;
    const std::size_t end = pos_ < text_.size() ? pos_ : text_.size();
    if (!AtEnd()) ++pos_;
    return text_.substr(start, end - start);
  }
  // At '{' or '[': skips to after the matching bracket.
  void SkipNested() {
    int depth = 0;
    while (!AtEnd()) {
      const char c = Peek();
      if (c == '"') {
        ReadString();
        continue;
      }
      ++pos_;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return;
    }
  }
  // A bare value (number, true, null ...): up to the next separator.
  std::string_view ReadBare() {
    const std::size_t start = pos_;
    while (!AtEnd() && Peek() != ',' && Peek() != '}' && Peek() != ']') ++pos_;
    std::string_view value = text_.substr(start, pos_ - start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                              value.back() == '\n')) {
      value.remove_suffix(1);
    }
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads the fields of one entry, the reader standing just after its '{'.
// Only the entry's own fields count: nested objects (storage details) are
// skipped whole, so a count inside them cannot stand in for the entry's.
void ReadEntryFields(MapReader& reader, SkuMapEntry& entry) {
  while (true) {
    reader.SkipSpaceAndCommas();
    if (reader.AtEnd()) return;
    if (reader.Peek() == '}') {
      reader.Advance();
      return;
    }
    if (reader.Peek() != '"') {  // not a field name: skip one character and go on
      reader.Advance();
      continue;
    }
    const std::string_view name = reader.ReadString();
    reader.SkipSpace();
    if (reader.Peek() != ':') continue;
    reader.Advance();
    reader.SkipSpace();
    std::string_view value;
    if (reader.Peek() == '"') {
      value = reader.ReadString();
    } else if (reader.Peek() == '{' || reader.Peek() == '[') {
      reader.SkipNested();
      continue;
    } else {
      value = reader.ReadBare();
    }
    if (name == "canBookCount") {
      entry.stock = std::string(value);
    } else if (name == "discountPrice") {
      entry.discountPrice = std::string(value);
    }
  }
}

}  // namespace

std::vector<SkuMapEntry> ReadSkuMap(std::string_view page) {
  std::vector<SkuMapEntry> entries;
  std::string storage;
  page = SkuMapSource(page, storage);
  const std::size_t start = page.find(kSkuMapMarker);
  if (start == std::string_view::npos) return entries;
  MapReader reader(page.substr(start + kSkuMapMarker.size()));
  while (true) {
    reader.SkipSpaceAndCommas();
    if (reader.AtEnd() || reader.Peek() != '"') break;  // '}' ends the map
    const std::string_view key = reader.ReadString();
    reader.SkipSpace();
    if (reader.Peek() != ':') break;
    reader.Advance();
    reader.SkipSpace();
    if (reader.Peek() != '{') break;
    reader.Advance();
    SkuMapEntry entry;
    const std::size_t gt = key.find("&gt;");
    if (gt == std::string_view::npos) {
      entry.first = std::string(key);
    } else {
      entry.twoValues = true;
      entry.first = std::string(key.substr(0, gt));
      entry.second = std::string(key.substr(gt + 4));
    }
    ReadEntryFields(reader, entry);
    entries.push_back(std::move(entry));
  }
  return entries;
}

SkuText BuildSkuText(std::string_view page) { return BuildSkuText(page, ReadSkuMap(page)); }

SkuText BuildSkuText(std::string_view page, const std::vector<SkuMapEntry>& entries) {
  return BuildSkuTextFrom(TextBetween(page, "refPrice':'", "'"), entries);
}

namespace {

const std::string& OwnPrice(const SkuMapEntry& entry) { return entry.discountPrice; }
const std::string& OwnPrice(const PageSku& sku) { return sku.price; }

template <typename Sku>
SkuText SkuTextOf(const std::string& reference, const std::vector<Sku>& entries) {
  SkuText result;
  result.price = reference;
  // Each entry goes in front of the text, so walk the map backwards.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const auto& entry = *it;
    result.text += OwnPrice(entry).empty() ? reference : OwnPrice(entry);
    result.text += ':';
    result.text += entry.stock;
    result.text += "::";
    if (entry.twoValues) {
      result.text += entry.second;
      result.text += ';';
    }
    result.text += entry.first;
    result.text += ';';
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!OwnPrice(*it).empty()) {
      result.price = OwnPrice(*it);
      break;
    }
  }
  return result;
}

}  // namespace

SkuText BuildSkuTextFrom(const std::string& reference, const std::vector<SkuMapEntry>& entries) {
  return SkuTextOf(reference, entries);
}

SkuText BuildSkuTextFrom(const std::string& reference, const std::vector<PageSku>& skus) {
  return SkuTextOf(reference, skus);
}

std::vector<SalesPicture> ReadSalesPictures(std::string_view page) {
  RegexObject pictures;
  pictures.Create(R"~({"imageUrl":"(.*?)","name":"(.*?)"})~");
  const int count = pictures.Execute(page);
  std::vector<SalesPicture> result;
  result.reserve(static_cast<std::size_t>(count));
  for (int j = 1; j <= count; ++j) {
    result.push_back({pictures.GroupText(j, 1), pictures.GroupText(j, 2)});
  }
  return result;
}

}  // namespace plexomar
