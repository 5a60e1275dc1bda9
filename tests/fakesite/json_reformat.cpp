/*
 * Finds the JSON inside a response body and writes it again in another formatting, leaving the
 * text around it alone. ReformatAnswer takes the start from JsonStart and the end from ValueEnd,
 * quotes bare numeric keys and hands the slice to Reformat, which parses it with simdjson and lets
 * Write print the values recursively. If JsonStart finds nothing, the value attributes of HTML are
 * tried instead. A slice that does not parse comes back as it went in, so a bad body is passed on
 * unchanged rather than reported.
 */
#include "fakesite/json_reformat.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "web/ascii_text.h"

namespace plexomar::fakesite {

namespace od = simdjson::ondemand;

namespace {

void WriteString(std::string_view text, JsonFormat format, std::string& out) {
  static const char* kHex = "0123456789abcdef";
  auto unicode = [&](unsigned u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 15];
  };
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      unicode(c);
    } else if (format == JsonFormat::Escaped && c == '/') {
      out += "\\/";
    } else if (format == JsonFormat::Escaped && c >= 0x80) {
      const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      unsigned code = c & (0xFF >> (n + 1));
      for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      // One less than the length, because the loop's own ++i steps over the last byte.
      i += n - 1;
      if (code >= 0x10000) {
        code -= 0x10000;
        unicode(0xD800 + (code >> 10));
        unicode(0xDC00 + (code & 0x3FF));
      } else {
        unicode(code);
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Empty for the other formats, so callers can append it without asking which format is in use.
// Spaced at depth 2 gives a line break and four blanks.
std::string Indent(JsonFormat format, int depth) {
  return format == JsonFormat::Spaced ? "\n" + std::string(2 * depth, ' ') : std::string();
}

// Appends to out as it goes, so after an error out may hold half a value and the caller must drop
// it. SUCCESS is zero, so the error branches run only on a failure.
simdjson::error_code Write(od::value value, JsonFormat format, int depth, std::string& out) {
  od::json_type type;
  if (auto error = value.type().get(type)) return error;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      if (auto error = value.get_object().get(object)) return error;
      // On-demand parsing reads forward only, so each member is written to a string of its own
      // while its value is at hand and the order is settled afterwards. Reordered turns
      // {"a":1,"b":2} into {"b":2,"a":1}; a repeated key keeps all its entries.
      std::vector<std::string> members;
      for (auto field : object) {
        std::string_view key;
        if (auto error = field.unescaped_key().get(key)) return error;
        std::string member = Indent(format, depth + 1);
        WriteString(key, format, member);
        member += format == JsonFormat::Spaced ? " : " : ":";
        od::value inner;
        if (auto error = field.value().get(inner)) return error;
        if (auto error = Write(inner, format, depth + 1, member)) return error;
        members.push_back(std::move(member));
      }
      if (format == JsonFormat::Reordered) std::reverse(members.begin(), members.end());
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
      // Puts the closing brace on its own line at the parent's depth; an empty object stays {}.
      if (!members.empty()) out += Indent(format, depth);
      out += '}';
      return simdjson::SUCCESS;
    }
    case od::json_type::array: {
      od::array array;
      // Elements go straight to out in their own order, in Reordered too, since the order of an
      // array is part of the data.
      if (auto error = value.get_array().get(array)) return error;
      out += '[';
      bool first = true;
      for (auto element : array) {
        od::value inner;
        if (auto error = element.get(inner)) return error;
        if (!first) out += ',';
        first = false;
        out += Indent(format, depth + 1);
        if (auto error = Write(inner, format, depth + 1, out)) return error;
      }
      if (!first) out += Indent(format, depth);
      out += ']';
      return simdjson::SUCCESS;
    }
    case od::json_type::string: {
      std::string_view text;
      if (auto error = value.get_string().get(text)) return error;
      WriteString(text, format, out);
      return simdjson::SUCCESS;
    }
    default: {
      // Numbers, true, false and null as they were written.
      std::string_view raw = value.raw_json_token();
      // The raw token can include the blanks up to the next token; they are cut so that the
      // source's spacing does not leak into the new format. Digits are not converted, so long ids
      // and 1.50 keep their exact spelling.
      while (!raw.empty() &&
             (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t'))
        raw.remove_suffix(1);
      out += raw;
      return simdjson::SUCCESS;
    }
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One past the end of the object or array at `begin` (strings in either quote skipped).
std::size_t ValueEnd(std::string_view text, std::size_t begin) {
  // The text at begin must be an opening bracket; a closing one met first would wrap this unsigned
  // counter. Both bracket kinds share the counter, so a mismatched pair is left for the parser to
  // refuse.
  std::size_t depth = 0;
  for (std::size_t i = begin; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // An escaped character is stepped over, so \" does not end the string. An unclosed string
      // runs to the end of the text and yields npos.
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Bare numeric keys ({6065759283227:0.4}) quoted, so the parser takes the object.
std::string QuoteNumericKeys(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out += c;
    // Strings are copied whole, so text such as ",12:" inside one is not taken for a key.
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        out += text[i];
        if (text[i] == '\\' && i + 1 < text.size()) out += text[++i];
      }
      if (i < text.size()) out += '"';
      continue;
    }
    if (c != '{' && c != ',') continue;
    std::size_t k = i + 1;
    while (k < text.size() && IsBlank(text[k])) ++k;
    std::size_t end = k;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // Only digits directly followed by a colon count as a key; the 2 in [1,2] fails this test and
    // is copied as it is.
    if (end == k || end >= text.size() || text[end] != ':') continue;
    out += text.substr(i + 1, k - i - 1);
    out += '"';
    out += text.substr(k, end - k);
    out += '"';
    // Leaves i on the last digit, so the loop goes on at the colon. {12:3} becomes {"12":3}.
    i = end - 1;
  }
  return out;
}

// Where the JSON of an answer begins: the first object or array after one of
// the script markers, else after a call's "(", else at the first byte.
std::size_t JsonStart(std::string_view body) {
  // Markers are tried in this order, not by their place in the body. The first one present
  // decides, even when no bracket follows it and the result is npos.
  for (std::string_view marker :
       {"offer_details=", "window.__INIT_DATA=", "})(window.contextPath,"}) {
    const std::size_t at = body.find(marker);
    if (at != std::string_view::npos) return body.find_first_of("{[", at + marker.size());
  }
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return first;
  if (body[first] == '{' || body[first] == '[') return first;
  // A JSONP answer: a name, then the call.
  std::size_t name = first;
  while (name < body.size() && (std::isalnum(static_cast<unsigned char>(body[name])) ||
                                body[name] == '_' || body[name] == '$' || body[name] == '.'))
    ++name;
  if (name == first || name >= body.size() || body[name] != '(') return std::string_view::npos;
  // For cb({"a":1}) this is index 3. A call whose argument is not an object or array yields npos.
  const std::size_t value = body.find_first_not_of(" \t\r\n", name + 1);
  return value != std::string_view::npos && (body[value] == '{' || body[value] == '[')
             ? value
             : std::string_view::npos;
}

// JSON kept in HTML attributes (a form's hidden input), quotes as &quot;:
// each value that holds an array or object is written again, escaped back.
std::string ReformatAttributeJson(std::string_view body, JsonFormat format) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t at = body.find("value=\""); at != std::string_view::npos;
       at = body.find("value=\"", at + 1)) {
    const std::size_t begin = at + 7;
    const std::size_t end = body.find('"', begin);
    if (end == std::string_view::npos) break;
    if (begin == end || (body[begin] != '[' && body[begin] != '{')) continue;
    std::string json(body.substr(begin, end - begin));
    // &amp; is decoded last; done earlier, it would turn &amp;quot; into &quot; and then wrongly
    // into a quote.
    for (auto [entity, text] :
         {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&#39;", "'"}, {"&amp;", "&"}})
      json = ReplaceAll(json, entity, text);
    std::string rewritten = Reformat(json, format);
    if (rewritten == json) continue;
    // Here & goes first, or the ampersands of the new entities would be escaped again.
    for (auto [text, entity] :
         {std::pair{"&", "&amp;"}, {"\"", "&quot;"}, {"<", "&lt;"}, {">", "&gt;"}})
      rewritten = ReplaceAll(rewritten, text, entity);
    // done marks how far the original has been copied. It moves only when a value is replaced, so
    // skipped attributes travel along with the next copied stretch, and 0 at the end means nothing
    // changed.
    out.append(body.substr(done, begin - done));
    out += rewritten;
    done = end;
  }
  if (done == 0) return std::string(body);
  out.append(body.substr(done));
  return out;
}

}  // namespace

std::optional<JsonFormat> JsonFormatNamed(std::string_view name) {
  if (name.empty() || name == "as-is") return JsonFormat::AsIs;
  if (name == "compact") return JsonFormat::Compact;
  if (name == "spaced") return JsonFormat::Spaced;
  if (name == "reordered") return JsonFormat::Reordered;
  if (name == "escaped") return JsonFormat::Escaped;
  return std::nullopt;
}

std::string Reformat(std::string_view json, JsonFormat format) {
  if (format == JsonFormat::AsIs) return std::string(json);
  od::parser parser;
  // simdjson reads past the end of its input and needs the padding this copy adds. Parsing is
  // lazy, so the copy and the parser must outlive the document.
  const simdjson::padded_string padded(json);
  od::document document;
  if (parser.iterate(padded).get(document)) return std::string(json);
  od::value root;
  std::string out;
  if (document.get_value().get(root) || Write(root, format, 0, out)) return std::string(json);
  return out;
}

std::string ReformatAnswer(std::string_view body, JsonFormat format) {
  if (format == JsonFormat::AsIs) return std::string(body);
  const std::size_t begin = JsonStart(body);
  if (begin == std::string_view::npos) return ReformatAttributeJson(body, format);
  const std::size_t end = ValueEnd(body, begin);
  if (end == std::string_view::npos) return std::string(body);
  const std::string json = QuoteNumericKeys(body.substr(begin, end - begin));
  std::string rewritten = Reformat(json, format);
  // Compared with the text after key quoting, not with the slice. If parsing fails, or quoting was
  // the only change, the body goes out with its bare keys as they were.
  if (rewritten == json) return std::string(body);
  return std::string(body.substr(0, begin)) + rewritten + std::string(body.substr(end));
}

}  // namespace plexomar::fakesite
