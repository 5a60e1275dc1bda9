#include "generate/property_matcher.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "web/text_utils.h"

namespace plexomar {

namespace {

constexpr std::string_view kBrandPid = "20000";

// Stands in skuProps for the value of a SKU dimension held aside (index i).
std::string OrphanToken(std::size_t i) { return "\x01" + std::to_string(i) + "\x02"; }
constexpr std::string_view kSizePid = "20509";
constexpr std::string_view kColourPid = "1627207";

bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = FindText(text, from, pos, true)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(separator, from);
    parts.emplace_back(
        text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return parts;
}

bool IsOtherValue(std::string_view value) {
  return value == "其他" || value == "其它" || value == "其她";
}

bool IsModelName(std::string_view name) {
  return name == "型号" || name == "系列" || name == "品名";
}

// The lookups of one item in its category's catalogue. Where a name or a
// value is found more than once, which one counts follows the rules the
// listing site's own tool has always followed: the first in list order, a
// child property by its parent's value already matched.
class PropsLookup {
 public:
  explicit PropsLookup(const PropertyCatalogue& catalogue) : catalogue_(catalogue) {}

  struct Ids {
    std::string pid;
    std::string vid;  // with its leading ':'
  };

  // Property and value id of a pair; attributeText gives the value id already
  // matched for a parent property.
  Ids Find(const std::string& name, const std::string& value, std::string_view attributeText) {
    const std::vector<const ListedValue*> named = catalogue_.ValuesNamed(value);
    const std::string foldedName = FoldCase(name);
    Ids ids;
    int p1 = 0;
    for (const ListedValue* v : named) {
      if (FoldCase(v->propName) != foldedName) continue;
      if (p1++ == 0) ids = {v->pid, ":" + v->vid};
    }
    if (!ids.pid.empty() && p1 <= 1) return ids;

    std::vector<const ListedProperty*> properties = catalogue_.Named(name);
    if (properties.empty() && name == "重量(g)") properties = catalogue_.Named("净含量");
    const std::size_t c = properties.size();
    const auto valueOf = [&](const std::string& pid) -> Ids {
      for (const ListedValue* v : named)
        if (v->pid == pid) return {v->pid, ":" + v->vid};
      return {};
    };
    if (c > 1 && name != "书名") {
      // One name under several parents: the parent's value, matched earlier in
      // the attribute text, tells which one.
      const std::string& parent = properties.front()->parentPid;
      const std::string parentValue = TextBetween(attributeText, parent + ":", ";");
      std::string child;
      for (const ListedProperty* p : properties)
        if (p->parentPid == parent && p->parentVid == parentValue) {
          child = p->pid;
          break;
        }
      ids = child.empty() ? Ids{} : valueOf(child);
    } else if (c == 1 || name == "书名") {
      const std::string p = c ? properties.front()->pid : std::string();
      ids = {p, p.empty() ? std::string() : valueOf(p).vid};
    }
    return ids;
  }

  // The id of the property called name; "" when the list has none.
  std::string PropertyId(const std::string& name) const {
    const std::vector<const ListedProperty*> properties = catalogue_.Named(name);
    return properties.empty() ? std::string() : properties.front()->pid;
  }
  // The first standard value id of pid that skuProps does not use yet; "" when
  // every one is taken or the property has none.
  std::string FreeStandardValue(const std::string& pid, std::string_view skuProps) const {
    for (const ListedValue* v : catalogue_.ValuesOf(pid)) {
      const std::string vid = ":" + v->vid;
      if (!Contains(skuProps, vid)) return vid;
    }
    return {};
  }

 private:
  const PropertyCatalogue& catalogue_;
};

}  // namespace

std::optional<std::string> MappedName(std::string_view mapping, std::string_view text) {
  const std::string head = std::string(text) + "==";
  std::size_t lineStart = 0;
  while (lineStart <= mapping.size()) {
    std::size_t lineEnd = mapping.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = mapping.size();
    std::string_view line = mapping.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, head.size()) == head) {
      std::string_view rest = line.substr(head.size());
      return std::string(rest.empty() ? text : rest);
    }
    lineStart = lineEnd + 1;
  }
  return std::nullopt;
}

SalesKind SalesPropertyKind(const PropertyCatalogue& catalogue, std::string_view name,
                            std::string_view pid) {
  // present[c][i][m]
  bool present[2][2][2] = {};
  for (const SalesDeclaration& d : catalogue.Sales())
    if (d.name == name) present[d.colour][d.input][d.must] = true;
  auto declared = [&](int c) {
    return present[c][1][0] || present[c][0][0] || present[c][1][1] ||
           (present[c][0][1] && !pid.empty());
  };
  return SalesKind{declared(0), declared(1)};
}

std::string LikelySalesName(const PropertyCatalogue& catalogue, std::string_view name) {
  if (name.empty()) return {};
  for (const SalesDeclaration& d : catalogue.Sales()) {
    if (!d.name.empty() && d.name != name && (Contains(d.name, name) || Contains(name, d.name)))
      return d.name;
  }
  return {};
}

std::string MergeIndistinguishableSkus(std::string_view skuProps) {
  // Entries: price ":" stock "::" then "pid:vid;" pairs up to the next entry.
  struct Entry {
    std::string price, stockText, props;
    long long stock = 0;
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // The end of an entry's head (after its "::") when one opens at `at`, else 0.
  auto headEnd = [&](std::size_t at) -> std::size_t {
    std::size_t i = at;
    while (i < skuProps.size() && (isDigit(skuProps[i]) || skuProps[i] == '.')) ++i;
    if (i >= skuProps.size() || skuProps[i] != ':') return 0;
    ++i;
    while (i < skuProps.size() && isDigit(skuProps[i])) ++i;
    return skuProps.substr(i, 2) == "::" ? i + 2 : 0;
  };
  std::vector<Entry> entries;
  std::size_t at = 0;
  while (at < skuProps.size()) {
    const std::size_t head = headEnd(at);
    if (!head) return std::string(skuProps);  // not a SKU text as this program writes it
    Entry entry;
    const std::size_t colon = skuProps.find(':', at);
    entry.price = std::string(skuProps.substr(at, colon - at));
    entry.stockText = std::string(skuProps.substr(colon + 1, head - 2 - colon - 1));
    for (char c : entry.stockText) entry.stock = std::min(entry.stock * 10 + (c - '0'), 1LL << 50);
    at = head;
    while (at < skuProps.size() && !headEnd(at)) {
      const std::size_t semicolon = skuProps.find(';', at);
      const std::size_t end = semicolon == std::string_view::npos ? skuProps.size() : semicolon + 1;
      entry.props.append(skuProps.substr(at, end - at));
      at = end;
    }
    entries.push_back(std::move(entry));
  }
  std::vector<Entry> merged;
  for (Entry& entry : entries) {
    if (entry.props.empty()) continue;  // a SKU without a property is no SKU
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&](const Entry& e) { return e.props == entry.props; });
    if (same == merged.end()) {
      merged.push_back(std::move(entry));
      continue;
    }
    same->stock += entry.stock;
    same->stockText = std::to_string(same->stock);
    if (std::strtod(entry.price.c_str(), nullptr) < std::strtod(same->price.c_str(), nullptr))
      same->price = entry.price;
  }
  std::string out;
  for (const Entry& entry : merged) out += entry.price + ":" + entry.stockText + "::" + entry.props;
  return out;
}

std::string RandomCustomId() {
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<long> pick(kCustomIdFirst, kCustomIdLast);
  return std::to_string(pick(engine));
}

PropertyMatch MatchProperties(std::string_view attributeText, std::string_view props,
                              std::string skuProps, std::string picture,
                              const MatchOptions& options) {
  return MatchProperties(attributeText, PropertyCatalogue(props), std::move(skuProps),
                         std::move(picture), options);
}

PropertyMatch MatchProperties(std::string_view attributeText, const PropertyCatalogue& catalogue,
                              std::string skuProps, std::string picture,
                              const MatchOptions& options) {
  auto live = [&] { return options.liveSettings ? options.liveSettings() : AppSettings{}; };
  // Ids are drawn at random, so two values of one item could draw the same
  // one and the listing tool would take them for one value: a drawn id the
  // item already gave out steps on to the next free one of the range (a draw
  // again could repeat forever with a source that always gives the same).
  std::set<std::string> issued;
  auto newId = [&] {
    std::string id = options.customId ? options.customId() : RandomCustomId();
    for (long step = 0; !issued.insert(id).second && step <= kCustomIdLast - kCustomIdFirst;
         ++step) {
      const long n = std::strtol(id.c_str(), nullptr, 10);
      id = std::to_string(n >= kCustomIdFirst && n < kCustomIdLast ? n + 1 : kCustomIdFirst);
    }
    return id;
  };

  PropertyMatch out;
  std::string& text = out.cateProps;  // the attribute text, rewritten pair by pair
  std::string& sku = skuProps;
  text = ";" + std::string(attributeText);
  PropsLookup lookup(catalogue);

  // Values of SKU dimensions that no pair turned into ids, while the pairs are
  // matched: their place in skuProps holds a token until the end.
  struct Orphan {
    std::string name, value;
  };
  std::vector<Orphan> orphans;

  // Sales values stand after ":" (the last value of a SKU) or after ";".
  auto salesSeparator = [&](const std::string& value) {
    return Contains(sku, ":" + value + ";") ? std::string(":") : std::string(";");
  };

  const std::vector<std::string> pairs = Split(attributeText, ';');
  for (const std::string& original : pairs) {
    std::string pair = original;
    // Name/value combinations this pair has been examined as: a mapping that
    // leads back to one of them ends the re-examination.
    std::set<std::string> examined;
    while (true) {
      const std::vector<std::string> parts = Split(pair, ':');
      if (parts.size() < 2) break;
      const std::string name = parts[0];
      const std::string value = parts.size() > 2 ? parts[1] + ":" + parts[2] : parts[1];
      examined.insert(name + '\n' + value);

      const PropsLookup::Ids ids = lookup.Find(name, value, text);
      const std::string& pid = ids.pid;
      if (pid == kBrandPid) out.brand = value;

      bool tail = true;
      if (!ids.vid.empty()) {
        // A standard value of the property.
        const std::string idText = pid + ids.vid;
        text = ReplaceAll(text, ";" + pair + ";", ";" + idText + ";");
        const SalesKind kind = SalesPropertyKind(catalogue, name, pid);
        if (kind.nonColour || pid == kSizePid)
          sku = ReplaceIgnoringCase(sku, ":" + value + ";", ":" + idText + ";");
        if (kind.colour || pid == kColourPid) {
          const std::string sep = salesSeparator(value);
          sku = ReplaceIgnoringCase(sku, sep + value + ";", sep + idText + ";");
          picture = ReplaceIgnoringCase(picture, ":" + value + "|", ":" + idText + "|");
        }
      } else if (IsModelName(name)) {
        // Model entries become free text under the brand.
        text = ReplaceAll(text, pair + ";", "");
        const std::string entry = out.brand + ";" + name + ";" + value;
        if (Contains(out.inputPids, kBrandPid)) {
          out.inputValues = ReplaceAll(out.inputValues, out.brand, entry);
        } else {
          out.inputPids = std::string(kBrandPid) + "," + out.inputPids;
          out.inputValues = entry + "," + out.inputValues;
        }
        tail = false;
      } else if (const SalesKind kind = SalesPropertyKind(catalogue, name, pid);
                 kind.nonColour || kind.colour) {
        // A sales value the list does not know: a free standard value of the
        // property when the switch asks for one and there is one, else a
        // custom value id.
        const bool colour = !kind.nonColour;  // a name declared both ways counts as non-colour
        std::string standard;
        if (live().autoConvertSalesProps) standard = lookup.FreeStandardValue(pid, sku);
        const std::string sep = colour || !standard.empty() ? salesSeparator(value) : ":";
        std::string idText;
        if (!standard.empty()) {
          idText = pid + standard;
          out.propAlias += idText + ":" + value + ";";
        } else {
          const std::string custom = newId();
          idText = pid + ":" + custom;
          out.input_custom_cpv += idText + ":" + value + ";";
        }
        text = ReplaceAll(text, ";" + pair + ";", ";" + idText + ";");
        sku = ReplaceIgnoringCase(sku, sep + value + ";", sep + idText + ";");
        if (colour) picture = ReplaceIgnoringCase(picture, ":" + value + "|", ":" + idText + "|");
        tail = false;
      } else {
        const std::string mapping = live().attributeMapping;
        const std::optional<std::string> newName =
            pid.empty() ? MappedName(mapping, name) : std::nullopt;
        const std::optional<std::string> newValue = MappedName(mapping, value);
        if (newName || newValue) {
          const std::string mappedName = newName.value_or(name);
          const std::string mappedValue = newValue.value_or(value);
          if (!examined.count(mappedName + '\n' + mappedValue)) {
            if (newName)
              text = ReplaceAll(text, ";" + name + ":" + value + ";",
                                ";" + mappedName + ":" + value + ";");
            if (newValue) {
              text = ReplaceAll(text, ";" + mappedName + ":" + value + ";",
                                ";" + mappedName + ":" + mappedValue + ";");
              sku = ReplaceAll(sku, ":" + value + ";", ":" + mappedValue + ";");
              sku = ReplaceAll(sku, ";" + value + ";", ";" + mappedValue + ";");
            }
            pair = mappedName + ":" + mappedValue;
            continue;
          }
          // The mapping changes nothing or leads back to an earlier form of
          // the pair: from here the pair counts as unmapped.
        }
        std::string inputValue = value;
        if (IsOtherValue(inputValue)) inputValue += "1";
        // A property without that value takes the value as free text; a
        // property the list does not hold gets a custom id as well.
        const std::string property = pid.empty() ? newId() : pid;
        text = ReplaceAll(text, ";" + pair + ";",
                          ";" + property + ":" + std::string(kFreeTextValueId) + ";");
        out.inputPids = property + "," + out.inputPids;
        out.inputValues = inputValue + "," + out.inputValues;
      }

      if (tail) {
        // Raw values that matched a non-sales property leave skuProps; values
        // of a SKU dimension are held aside to find a sales property below.
        const std::string sep = salesSeparator(value);
        if (Contains(sku, sep + value + ";")) {
          orphans.push_back({name, value});
          sku = ReplaceIgnoringCase(sku, sep + value + ";",
                                    sep + OrphanToken(orphans.size() - 1) + ";");
        } else {
          sku = ReplaceIgnoringCase(sku, sep + value + ";", sep + "aaaa;");
        }
      }
      break;
    }
  }

  // A SKU dimension without a property of its own keeps its value texts as
  // custom values of a sales property that the item leaves free (colour
  // properties first: the listing site takes custom values for them); only
  // without one does the dimension go.
  std::vector<std::string> names;
  for (const Orphan& orphan : orphans)
    if (std::find(names.begin(), names.end(), orphan.name) == names.end())
      names.push_back(orphan.name);
  std::vector<std::pair<bool, std::string>> free;  // colour, name: in the order to try
  for (const bool colour : {true, false})
    for (const SalesDeclaration& d : catalogue.Sales())
      if (d.colour == colour &&
          std::none_of(free.begin(), free.end(), [&](const auto& f) { return f.second == d.name; }))
        free.emplace_back(colour, d.name);
  for (const std::string& name : names) {
    std::string pid, property;
    bool colour = false;
    for (const auto& [isColour, declared] : free) {
      const std::string id = lookup.PropertyId(declared);
      if (id.empty() || Contains(sku, "::" + id + ":") || Contains(sku, ";" + id + ":")) continue;
      pid = id;
      property = declared;
      colour = isColour;
      break;
    }
    for (std::size_t i = 0; i < orphans.size(); ++i) {
      if (orphans[i].name != name) continue;
      const std::string token = OrphanToken(i);
      if (pid.empty()) {
        sku = ReplaceAll(sku, token, "aaaa");
        continue;
      }
      const std::string idText = pid + ":" + newId();
      sku = ReplaceAll(sku, token, idText);
      // A listing tool takes a SKU only when its values are among the item's
      // properties: the kept value joins them, as a matched one did above.
      if (text.back() != ';') text += ';';
      text += idText + ";";
      out.input_custom_cpv += idText + ":" + orphans[i].value + ";";
      if (colour)
        picture = ReplaceIgnoringCase(picture, ":" + orphans[i].value + "|", ":" + idText + "|");
    }
    if (pid.empty())
      out.droppedSalesNames.push_back(name);
    else
      out.mappedSalesNames.emplace_back(name, property);
  }

  out.propAlias = ReplaceAll(out.propAlias, "&mdash;", "—");
  sku = ReplaceAll(sku, ":aaaa;", ":");
  sku = ReplaceAll(sku, ";aaaa;", ";");
  if (!out.droppedSalesNames.empty()) sku = MergeIndistinguishableSkus(sku);
  out.skuProps = std::move(sku);
  out.picture = std::move(picture);
  return out;
}

}  // namespace plexomar
