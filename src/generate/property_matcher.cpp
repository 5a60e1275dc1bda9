#include "generate/property_matcher.h"

#include <string.h>

#include <array>
#include <random>
#include <set>
#include <vector>

#include "docs/regex_object.h"
#include "web/text_utils.h"

namespace plexomar {

namespace {

constexpr std::string_view kBrandPid = "20000";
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
    parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos
                                                                       : at - from));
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

// The regular-expression lookups of one item against its property list.
class PropsLookup {
 public:
  explicit PropsLookup(std::string_view props) : props_(props) {}

  struct Ids {
    std::string pid;
    std::string vid;  // with its leading ':'
  };

  // Property and value id of a pair; attributeText gives the value id already
  // matched for a parent property.
  Ids Find(const std::string& name, const std::string& value, std::string_view attributeText) {
    const std::string k = EscapeForProps(name);
    const std::string v = EscapeForProps(value);
    Ids ids;
    const int p1 = Run("name_alias\":\"" + v + "\",\"pid\":(\\d*?),\"prop_name\":\"" + k +
                       "\",\"sort_order\":.*?,\"status\":\".*?\",\"vid\"(:\\d*?)}");
    ids.pid = regex_.GroupText(1, 1);
    ids.vid = regex_.GroupText(1, 2);
    if (!ids.pid.empty() && p1 <= 1) return ids;

    int c = Run("name\":\"" + k + "\",\"parent_pid\":\\d*?,\"parent_vid\":\\d*?,\"pid\":(\\d*?),");
    if (regex_.GroupText(1, 1).empty() && name == "重量(g)")
      c = Run("name\":\"净含量\",\"parent_pid\":\\d*?,\"parent_vid\":\\d*?,\"pid\":(\\d*?),");
    const std::string p = regex_.GroupText(1, 1);

    if (c > 1 && name != "书名") {
      // One name under several parents: the parent's value, matched earlier in
      // the attribute text, tells which one.
      Run("name\":\"" + k + "\",\"parent_pid\":(\\d*?),");
      const std::string q = regex_.GroupText(1, 1);
      const std::string r = TextBetween(attributeText, q + ":", ";");
      Run("name\":\"" + k + "\",\"parent_pid\":" + q + ",\"parent_vid\":" + r +
          ",\"pid\":(\\d*?),");
      const std::string child = regex_.GroupText(1, 1);
      Run("name_alias\":\"" + v + "\",\"pid\":(" + child +
          "),\"prop_name\":\".*?\",\"sort_order\":.*?,\"status\":\".*?\",\"vid\"(:\\d*?)}");
      ids.pid = regex_.GroupText(1, 1);
      ids.vid = regex_.GroupText(1, 2);
    } else if (c == 1 || name == "书名") {
      Run("name_alias\":\"" + v + "\",\"pid\":" + p +
          ",\"prop_name\":\".*?\",\"sort_order\":.*?,\"status\":\".*?\",\"vid\"(:\\d*?)}");
      ids.pid = p;
      ids.vid = regex_.GroupText(1, 1);
    }
    return ids;
  }

  // The first standard value id of pid that skuProps does not use yet; "" when
  // every one is taken or the property has none.
  std::string FreeStandardValue(const std::string& pid, std::string_view skuProps) {
    const int n = Run("pid\":" + pid +
                      ",\"prop_name\":\".*?\",\"sort_order\":.*?,\"status\":\".*?\",\"vid\"(:\\d*?)}");
    for (int i = 1; i <= n; ++i) {
      std::string vid = regex_.GroupText(i, 1);
      if (!Contains(skuProps, vid)) return vid;
    }
    return {};
  }

 private:
  int Run(const std::string& pattern) {
    regex_.Create(pattern);
    return regex_.Execute(props_);
  }

  std::string_view props_;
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

SalesKind SalesPropertyKind(std::string_view props, std::string_view name, std::string_view pid) {
  // A property's kind flags stand right before its name, so each declaration
  // M(c, i, m) is an occurrence of the name preceded by its flag text.
  auto prefix = [](bool c, bool i, bool m) {
    return std::string("\"is_color_prop\":") + (c ? "true" : "false") +
           ",\"is_enum_prop\":true,\"is_input_prop\":" + (i ? "true" : "false") +
           ",\"is_item_prop\":false,\"is_key_prop\":false,\"is_sale_prop\":true,\"multi\":true,"
           "\"must\":" + (m ? "true" : "false") + ",";
  };
  // present[c][i][m]
  bool present[2][2][2] = {};
  const std::string needle = "\"name\":\"" + std::string(name) + "\"";
  for (std::size_t at = FindBytes(props, needle); at != std::string_view::npos;
       at = FindBytes(props, needle, at + 1)) {
    const std::string_view before = props.substr(0, at);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 2; ++i)
        for (int m = 0; m < 2; ++m) {
          const std::string p = prefix(c, i, m);
          if (before.size() >= p.size() && before.substr(before.size() - p.size()) == p)
            present[c][i][m] = true;
        }
  }
  auto declared = [&](int c) {
    return present[c][1][0] || present[c][0][0] || present[c][1][1] ||
           (present[c][0][1] && !pid.empty());
  };
  return SalesKind{declared(0), declared(1)};
}

std::string RandomCustomId() {
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<long> pick(kCustomIdFirst, kCustomIdLast);
  return std::to_string(pick(engine));
}

PropertyMatch MatchProperties(std::string_view attributeText, std::string_view props,
                              std::string skuProps, std::string picture,
                              const MatchOptions& options) {
  auto live = [&] { return options.liveSettings ? options.liveSettings() : AppSettings{}; };
  auto newId = [&] { return options.customId ? options.customId() : RandomCustomId(); };

  PropertyMatch out;
  std::string& text = out.cateProps;  // the attribute text, rewritten pair by pair
  std::string& sku = skuProps;
  text = ";" + std::string(attributeText);
  PropsLookup lookup(props);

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
        const SalesKind kind = SalesPropertyKind(props, name, pid);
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
      } else if (const SalesKind kind = SalesPropertyKind(props, name, pid);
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
        if (colour)
          picture = ReplaceIgnoringCase(picture, ":" + value + "|", ":" + idText + "|");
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
        // Raw values that matched a non-sales property leave skuProps.
        const std::string sep = salesSeparator(value);
        sku = ReplaceIgnoringCase(sku, sep + value + ";", sep + "aaaa;");
      }
      break;
    }
  }

  out.propAlias = ReplaceAll(out.propAlias, "&mdash;", "—");
  sku = ReplaceAll(sku, ":aaaa;", ":");
  sku = ReplaceAll(sku, ";aaaa;", ";");
  out.skuProps = std::move(sku);
  out.picture = std::move(picture);
  return out;
}

}  // namespace plexomar
