#include "generate/property_matcher.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <optional>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "regex/regex_object.h"
#include "web/text_utils.h"

namespace plexomar {

namespace {

constexpr std::string_view kBrandPid = "20000";

// Stands in skuProps for the value of a SKU dimension held aside (index i).
std::string OrphanToken(std::size_t i) { return "\x01" + std::to_string(i) + "\x02"; }
constexpr std::string_view kSizePid = "20509";
constexpr std::string_view kColourPid = "1627207";

// Property lists run to megabytes of JSON in which '"' is every few bytes, so
// plain searches in them go through memmem rather than a first-byte scan.
std::size_t FindBytes(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (from > text.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
             : std::string_view::npos;
}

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

// {K} and {V} of the patterns. The service writes "/" as "\/"; lists kept by
// other JSON writers have it bare, so either form matches.
std::string EscapeForProps(std::string_view text) {
  return ReplaceAll(RegexEscapeJson(text), "\\\\\\/", "\\\\?\\/");
}

// True when a case-insensitive match of text is the same as an ASCII
// case-insensitive one and text stands for itself in a pattern: ASCII without
// the metacharacters that RegexEscapeJson leaves or rewrites, or Chinese
// characters, which have no case. (k and s, which Unicode also folds onto the
// Kelvin sign and the long s, are the list's concern: see PropsLookup.)
bool LiteralFoldsLikeAscii(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (std::string_view("/?{}\\^$").find(static_cast<char>(c)) != std::string_view::npos)
        return false;
      continue;
    }
    if (c < 0xE3 || c > 0xE9 || i + 2 >= text.size()) return false;
    if ((static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80 ||
        (static_cast<unsigned char>(text[i + 2]) & 0xC0) != 0x80)
      return false;
    i += 2;
  }
  return true;
}

// The keys the lookups' patterns open with; each followed by the pair's name
// or value, or a property id.
constexpr std::string_view kAlias = "name_alias\":\"", kName = "name\":\"", kPid = "pid\":";
constexpr std::array<std::string_view, 3> kKeys = {kAlias, kName, kPid};

// The regular-expression lookups of one item against its property list.
// Each pattern opens with one of the list's keys followed by the pair's name
// or value; with the places of the keys known, a pattern is tried only where
// its fixed opening stands rather than along the whole megabyte, a dozen
// times per item.
class PropsLookup {
 public:
  PropsLookup(std::string_view props, const PropsIndex& index) : props_(props), index_(index) {}

  struct Ids {
    std::string pid;
    std::string vid;  // with its leading ':'
  };

  // Property and value id of a pair; attributeText gives the value id already
  // matched for a parent property.
  Ids Find(const std::string& name, const std::string& value, std::string_view attributeText) {
    const std::string k = EscapeForProps(name);
    const std::string v = EscapeForProps(value);
    const Opening byValue{kAlias, value + "\",\"pid\":", LiteralFoldsLikeAscii(value)};
    const Opening byName{kName, name + "\",\"parent_pid\":", LiteralFoldsLikeAscii(name)};
    Ids ids;
    const int p1 = Run("name_alias\":\"" + v + "\",\"pid\":(\\d*?),\"prop_name\":\"" + k +
                           "\",\"sort_order\":.*?,\"status\":\".*?\",\"vid\"(:\\d*?)}",
                       byValue);
    ids.pid = regex_.GroupText(1, 1);
    ids.vid = regex_.GroupText(1, 2);
    if (!ids.pid.empty() && p1 <= 1) return ids;

    int c = Run("name\":\"" + k + "\",\"parent_pid\":\\d*?,\"parent_vid\":\\d*?,\"pid\":(\\d*?),",
                byName);
    if (regex_.GroupText(1, 1).empty() && name == "重量(g)")
      c = Run("name\":\"净含量\",\"parent_pid\":\\d*?,\"parent_vid\":\\d*?,\"pid\":(\\d*?),",
              {kName, "净含量\",\"parent_pid\":", true});
    const std::string p = regex_.GroupText(1, 1);

    if (c > 1 && name != "书名") {
      // One name under several parents: the parent's value, matched earlier in
      // the attribute text, tells which one.
      Run("name\":\"" + k + "\",\"parent_pid\":(\\d*?),", byName);
      const std::string q = regex_.GroupText(1, 1);
      const std::string r = TextBetween(attributeText, q + ":", ";");
      Run("name\":\"" + k + "\",\"parent_pid\":" + q + ",\"parent_vid\":" + r +
              ",\"pid\":(\\d*?),",
          byName);
      const std::string child = regex_.GroupText(1, 1);
      Run("name_alias\":\"" + v + "\",\"pid\":(" + child +
              "),\"prop_name\":\".*?\",\"sort_order\":.*?,\"status\":\".*?\",\"vid\"(:\\d*?)}",
          byValue);
      ids.pid = regex_.GroupText(1, 1);
      ids.vid = regex_.GroupText(1, 2);
    } else if (c == 1 || name == "书名") {
      Run("name_alias\":\"" + v + "\",\"pid\":" + p +
              ",\"prop_name\":\".*?\",\"sort_order\":.*?,\"status\":\".*?\",\"vid\"(:\\d*?)}",
          byValue);
      ids.pid = p;
      ids.vid = regex_.GroupText(1, 1);
    }
    return ids;
  }

  // The id of the property called name; "" when the list has none.
  std::string PropertyId(const std::string& name) {
    Run("name\":\"" + EscapeForProps(name) +
            "\",\"parent_pid\":\\d*?,\"parent_vid\":\\d*?,\"pid\":(\\d*?),",
        {kName, name + "\",\"parent_pid\":", LiteralFoldsLikeAscii(name)});
    return regex_.GroupText(1, 1);
  }
  // The first standard value id of pid that skuProps does not use yet; "" when
  // every one is taken or the property has none.
  std::string FreeStandardValue(const std::string& pid, std::string_view skuProps) {
    const int n =
        Run("pid\":" + pid +
                ",\"prop_name\":\".*?\",\"sort_order\":.*?,\"status\":\".*?\",\"vid\"(:\\d*?)}",
            {kPid, pid + ",\"prop_name\":\"", LiteralFoldsLikeAscii(pid)});
    for (int i = 1; i <= n; ++i) {
      std::string vid = regex_.GroupText(i, 1);
      if (!Contains(skuProps, vid)) return vid;
    }
    return {};
  }

 private:
  // How every match of a pattern begins: key, then tail as plain text.
  // literal: tail stands for itself and folds like ASCII.
  struct Opening {
    std::string_view key;
    std::string tail;
    bool literal = false;
  };

  int Run(const std::string& pattern, const Opening& opening) {
    regex_.Create(pattern);
    if (!opening.literal || !index_.AsciiFoldingHolds()) return regex_.Execute(props_);
    const std::string tail = AsciiLower(opening.tail);
    std::vector<std::size_t> starts;
    for (const std::size_t at : index_.Places(opening.key, tail)) {
      const std::size_t from = at + opening.key.size();
      if (from + tail.size() > props_.size()) break;
      std::size_t i = 0;
      while (i < tail.size() && FoldAscii(props_[from + i]) == tail[i]) ++i;
      if (i == tail.size()) starts.push_back(at);
    }
    return regex_.ExecuteAt(props_, starts);
  }

  std::string_view props_;
  const PropsIndex& index_;
  RegexObject regex_;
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

SalesDeclarations FindSalesDeclarations(std::string_view props) {
  // Every declaration M(c, i, m) holds this text at the same place, so one
  // search finds them all; the flags around it are then read off.
  static constexpr std::string_view kCore =
      ",\"is_item_prop\":false,\"is_key_prop\":false,\"is_sale_prop\":true,\"multi\":true,"
      "\"must\":";
  static constexpr std::string_view kColour = "\"is_color_prop\":";
  static constexpr std::string_view kInput = ",\"is_enum_prop\":true,\"is_input_prop\":";
  SalesDeclarations found;
  for (std::size_t at = FindBytes(props, kCore); at != std::string_view::npos;
       at = FindBytes(props, kCore, at + 1)) {
    // Before: "is_color_prop":{c},"is_enum_prop":true,"is_input_prop":{i}
    std::string_view before = props.substr(0, at);
    SalesDeclarations::Entry entry;
    auto takeFlag = [&before](bool& flag) {
      for (std::string_view word : {"true", "false"}) {
        if (before.size() >= word.size() && before.substr(before.size() - word.size()) == word) {
          flag = word == "true";
          before.remove_suffix(word.size());
          return true;
        }
      }
      return false;
    };
    auto takeText = [&before](std::string_view text) {
      if (before.size() < text.size() || before.substr(before.size() - text.size()) != text)
        return false;
      before.remove_suffix(text.size());
      return true;
    };
    if (!takeFlag(entry.input) || !takeText(kInput) || !takeFlag(entry.colour) ||
        !takeText(kColour))
      continue;
    // After: {m},"name":"
    std::string_view after = props.substr(at + kCore.size());
    if (after.substr(0, 4) == "true") {
      entry.must = true;
      after.remove_prefix(4);
    } else if (after.substr(0, 5) == "false") {
      after.remove_prefix(5);
    } else {
      continue;
    }
    static constexpr std::string_view kName = ",\"name\":\"";
    if (after.substr(0, kName.size()) != kName) continue;
    entry.nameAt = static_cast<std::size_t>(after.data() - props.data()) + kName.size();
    found.entries.push_back(entry);
  }
  return found;
}

SalesKind SalesPropertyKind(const SalesDeclarations& declarations, std::string_view props,
                            std::string_view name, std::string_view pid) {
  // present[c][i][m]
  bool present[2][2][2] = {};
  for (const auto& entry : declarations.entries) {
    if (props.substr(entry.nameAt, name.size()) == name &&
        props.substr(entry.nameAt + name.size(), 1) == "\"")
      present[entry.colour][entry.input][entry.must] = true;
  }
  auto declared = [&](int c) {
    return present[c][1][0] || present[c][0][0] || present[c][1][1] ||
           (present[c][0][1] && !pid.empty());
  };
  return SalesKind{declared(0), declared(1)};
}

SalesKind SalesPropertyKind(std::string_view props, std::string_view name, std::string_view pid) {
  return SalesPropertyKind(FindSalesDeclarations(props), props, name, pid);
}

std::string LikelySalesName(std::string_view props, std::string_view name) {
  if (name.empty()) return {};
  for (const auto& entry : FindSalesDeclarations(props).entries) {
    const std::size_t end = props.find('"', entry.nameAt);
    if (end == std::string_view::npos) continue;
    const std::string_view declared = props.substr(entry.nameAt, end - entry.nameAt);
    if (!declared.empty() && declared != name &&
        (Contains(declared, name) || Contains(name, declared)))
      return std::string(declared);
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

namespace {

constexpr std::size_t kHead = 4;

std::uint32_t HeadOf(std::string_view folded) {
  std::uint32_t head = 0;
  std::memcpy(&head, folded.data(), kHead);
  return head;
}

}  // namespace

PropsIndex::PropsIndex(std::string_view props)
    : places_(kKeys.size()), sales_(FindSalesDeclarations(props)) {
  asciiFoldingHolds_ = FindBytes(props, "\xE2\x84\xAA") == std::string_view::npos &&
                       FindBytes(props, "\xC5\xBF") == std::string_view::npos;
  const std::string folded = AsciiLower(props);
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    KeyPlaces& places = places_[k];
    for (std::size_t at = folded.find(kKeys[k]); at != std::string::npos;
         at = folded.find(kKeys[k], at + 1)) {
      places.all.push_back(at);
      const std::size_t next = at + kKeys[k].size();
      if (next + kHead <= folded.size())
        places.byHead[HeadOf(std::string_view(folded).substr(next))].push_back(at);
    }
  }
}

const std::vector<std::size_t>& PropsIndex::Places(std::string_view key,
                                                   std::string_view next) const {
  static const std::vector<std::size_t> kNone;
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    if (kKeys[k] != key) continue;
    const KeyPlaces& places = places_[k];
    if (next.size() < kHead) return places.all;
    std::string head(next.substr(0, kHead));
    std::transform(head.begin(), head.end(), head.begin(), FoldAscii);
    const auto it = places.byHead.find(HeadOf(head));
    return it == places.byHead.end() ? kNone : it->second;
  }
  return kNone;
}

PropertyMatch MatchProperties(std::string_view attributeText, std::string_view props,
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
  std::optional<PropsIndex> ownIndex;
  if (!options.index) ownIndex.emplace(props);
  const PropsIndex& index = options.index ? *options.index : *ownIndex;
  PropsLookup lookup(props, index);
  const SalesDeclarations& sales = index.Sales();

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
        const SalesKind kind = SalesPropertyKind(sales, props, name, pid);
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
      } else if (const SalesKind kind = SalesPropertyKind(sales, props, name, pid);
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
    for (const auto& entry : sales.entries)
      if (entry.colour == colour) {
        const std::size_t end = props.find('"', entry.nameAt);
        if (end == std::string_view::npos) continue;
        std::string declared(props.substr(entry.nameAt, end - entry.nameAt));
        if (std::none_of(free.begin(), free.end(),
                         [&](const auto& f) { return f.second == declared; }))
          free.emplace_back(colour, std::move(declared));
      }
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
