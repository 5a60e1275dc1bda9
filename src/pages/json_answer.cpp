/*
 * Turns text that holds JSON or a JavaScript object into one parsed tree, in stages: cut the value
 * out of its surroundings, rewrite it as strict JSON where it is script, parse it, then read the
 * tree through optional nodes. The cutting functions return views into the caller's text, which
 * must outlive them; the rewriting ones build new strings. The scans skip strings and count
 * brackets and leave the verdict on validity to the parser.
 */
#include "pages/json_answer.h"

#include <array>
#include <charconv>

namespace plexomar {

namespace dom = simdjson::dom;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ASCII only: StrictJson leaves a bare key with any other character unquoted, and the parser then
// refuses it.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

// One past the closing quote of the string that opens at `open`; npos when it does not close.
std::size_t StringEnd(std::string_view text, std::size_t open) {
  const char quote = text[open];
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Skips the escaped character, so the inner quotes of "a\"b" do not close the string.
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// A control character as JSON writes it inside a string.
void AppendControl(char c, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[(c >> 4) & 15];
  out += kHex[c & 15];
}

// A string literal in either quote as a JSON string: in a single-quoted one
// \' needs no escape and a bare " does; a line break or tab a script writer
// left raw is escaped, as JSON wants it.
void AppendJsonString(std::string_view literal, std::string& out) {
  const bool single = literal.front() == '\'';
  out += '"';
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    const char c = literal[i];
    if (c == '\\' && i + 2 < literal.size()) {
      const char next = literal[++i];
      if (!(single && next == '\'')) out += '\\';
      out += next;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      AppendControl(c, out);
    } else {
      if (single && c == '"') out += '\\';
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::size_t ScriptValueEnd(std::string_view text, std::size_t begin) {
  if (begin >= text.size()) return std::string_view::npos;
  const char first = text[begin];
  if (first == '"' || first == '\'') return StringEnd(text, begin);
  if (first != '{' && first != '[') {
    // A bare word runs over signs and dots too: -1.5e+3 before a comma is taken whole.
    std::size_t end = begin;
    while (end < text.size() &&
           (IsNameChar(text[end]) || text[end] == '.' || text[end] == '-' || text[end] == '+'))
      ++end;
    return end == begin ? std::string_view::npos : end;
  }
  // Brackets of either kind count alike: the parser, not this scan, says
  // whether they pair up.
  std::size_t depth = 0;
  for (std::size_t i = begin; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = StringEnd(text, i);
      if (i == std::string_view::npos) return i;
      // StringEnd points past the quote and the loop adds one more; without this step a bracket
      // right after a string would be missed.
      --i;
    } else if (c == '{' || c == '[') {
      // The value's own opening bracket is counted first, so depth is at least 1 at a closing one
      // and cannot wrap below zero: [{}] goes 1, 2, 1, 0.
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::size_t AssignmentAt(std::string_view script, std::string_view name) {
  if (name.empty()) return std::string_view::npos;
  for (std::size_t at = script.find(name); at != std::string_view::npos;
       at = script.find(name, at + 1)) {
    // Looking for "data" passes over "mydata=" but accepts "window.data=", since a dot is no name
    // character.
    if (at > 0 && IsNameChar(script[at - 1])) continue;
    const std::size_t eq = SkipBlanks(script, at + name.size());
    if (eq < script.size() && script[eq] == '=' &&
        (eq + 1 >= script.size() || script[eq + 1] != '='))
      return eq + 1;
  }
  return std::string_view::npos;
}

std::string_view AssignedValue(std::string_view script, std::string_view name) {
  const std::size_t eq = AssignmentAt(script, name);
  if (eq == std::string_view::npos) return {};
  const std::size_t begin = SkipBlanks(script, eq);
  const std::size_t end = ScriptValueEnd(script, begin);
  return end == std::string_view::npos ? std::string_view() : script.substr(begin, end - begin);
}

std::string_view JsonpArgument(std::string_view answer) {
  std::size_t begin = SkipBlanks(answer, 0);
  std::size_t end = answer.size();
  while (end > begin && (IsBlank(answer[end - 1]) || answer[end - 1] == ';')) --end;
  std::size_t name = begin;
  while (name < end && (IsNameChar(answer[name]) || answer[name] == '.')) ++name;
  const std::size_t open = SkipBlanks(answer, name);
  // A name must stand before the bracket: cb( {"a":1} ); gives {"a":1}, while ({"a":1}) comes back
  // with its brackets.
  if (name > begin && open < end && answer[open] == '(' && answer[end - 1] == ')') {
    begin = SkipBlanks(answer, open + 1);
    --end;
    while (end > begin && IsBlank(answer[end - 1])) --end;
  }
  return answer.substr(begin, end - begin);
}

std::string StrictJson(std::string_view script) {
  std::string out;
  out.reserve(script.size() + script.size() / 16 + simdjson::SIMDJSON_PADDING);
  std::size_t pos = 0;
  const std::size_t n = script.size();
  while (pos < n) {
    const char c = script[pos];
    if (c == '"' || c == '\'') {
      const std::size_t end = StringEnd(script, pos);
      if (end == std::string_view::npos) {
        out.append(script.substr(pos));  // unterminated: the parser says so
        break;
      }
      AppendJsonString(script.substr(pos, end - pos), out);
      pos = end;
      continue;
    }
    out += c;
    ++pos;
    // Strings are consumed whole above, so a brace or comma seen here is structure. {a:1, 2:'x'}
    // becomes {"a":1, "2":"x"}; in [1,2] the 2 has no colon after it and stays bare.
    if (c != '{' && c != ',') continue;
    // Where a key may stand: a bare name or number before a colon is one.
    const std::size_t keyStart = SkipBlanks(script, pos);
    std::size_t keyEnd = keyStart;
    while (keyEnd < n && IsNameChar(script[keyEnd])) ++keyEnd;
    // A key already in quotes ends up here; the next round copies it as a string.
    if (keyEnd == keyStart) continue;
    const std::size_t colon = SkipBlanks(script, keyEnd);
    if (colon >= n || script[colon] != ':') continue;
    out.append(script.substr(pos, keyStart - pos));
    out += '"';
    out.append(script.substr(keyStart, keyEnd - keyStart));
    out += '"';
    pos = keyEnd;
  }
  return out;
}

std::string JsonFromHtmlText(std::string_view html) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&quot;", '"'}, {"&#34;", '"'}, {"&#39;", '\''}, {"&apos;", '\''},
      {"&lt;", '<'},   {"&gt;", '>'},  {"&amp;", '&'}};
  std::string out;
  out.reserve(html.size());
  // One pass that does not reread its own output: &amp;quot; becomes the text &quot; and not a
  // quote. Unknown entities stay as they are.
  for (std::size_t i = 0; i < html.size(); ++i) {
    bool decoded = false;
    if (html[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (html.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size() - 1;
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += html[i];
  }
  return out;
}

ParsedJson::ParsedJson(std::string_view text, bool script) {
  std::string json = script ? StrictJson(text) : std::string(text);
  // The parser reads a little past the end: the text's own buffer holds it.
  json.reserve(json.size() + simdjson::SIMDJSON_PADDING);
  // The tree keeps its own copy of the strings, so json may go when the constructor ends. The
  // elements point into parser_, so nodes taken from Root() must not outlive this object.
  const simdjson::error_code code = parser_.parse(json.data(), json.size(), true).get(root_);
  // root_ is not set on failure: look at Ok() before using Root().
  if (code != simdjson::SUCCESS) error_ = simdjson::error_message(code);
}

JsonNode JsonChild(JsonNode node, std::string_view key) {
  dom::object object;
  dom::element value;
  // An empty node passes straight through, so lookups can be nested without a check between them.
  // A member whose value is null is still found.
  if (!node || node->get(object) != simdjson::SUCCESS ||
      object.at_key(key).get(value) != simdjson::SUCCESS)
    return std::nullopt;
  return value;
}

std::vector<dom::element> JsonItems(JsonNode node) {
  std::vector<dom::element> items;
  dom::array array;
  if (!node || node->get(array) != simdjson::SUCCESS) return items;
  for (dom::element item : array) items.push_back(item);
  return items;
}

std::string JsonText(JsonNode node) {
  if (!node) return {};
  std::string_view text;
  std::int64_t whole = 0;
  std::uint64_t large = 0;
  double real = 0;
  bool flag = false;
  if (node->get(text) == simdjson::SUCCESS) return std::string(text);
  // The type is asked first because the parser also hands out integers as doubles. The unsigned
  // case serves whole numbers above the signed 64-bit range.
  if (node->is_int64() && node->get(whole) == simdjson::SUCCESS) return std::to_string(whole);
  if (node->is_uint64() && node->get(large) == simdjson::SUCCESS) return std::to_string(large);
  if (node->is_double() && node->get(real) == simdjson::SUCCESS) {
    std::array<char, 32> buffer{};
    // Writes the shortest text that reads back as the same double: 12.50 comes out as 12.5.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), real);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string();
  }
  if (node->get(flag) == simdjson::SUCCESS) return flag ? "true" : "false";
  return {};
}

}  // namespace plexomar
