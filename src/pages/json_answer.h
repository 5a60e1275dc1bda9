#pragma once
// Answers that hold JSON, or JavaScript object text in a script, made ready
// for the one parser: the value a script assigns, the argument of a JSONP
// call, object text with bare keys or single quotes written as strict JSON;
// then parsed once. For the readers of this folder: it names the parser's
// types, which stay below the steps.

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plexomar {

/// One past the end of the value that begins at `begin`: an object or array
/// at its matching bracket, a string in either quote at its closing quote, a
/// bare word (number, true, null) where it ends; npos when the text ends first
/// or nothing begins there.
std::size_t ScriptValueEnd(std::string_view text, std::size_t begin);

/// Just past the "=" where a script assigns to name; npos when it does not
/// (see AssignedValue for what counts).
std::size_t AssignmentAt(std::string_view script, std::string_view name);

/// The text of the value a script assigns to name ("name=…", "var name = …",
/// "window.name = …"); "" when it assigns none or the value does not end.
/// Reads ("name==", "name&&") do not count, nor longer names ending in name.
std::string_view AssignedValue(std::string_view script, std::string_view name);

/// The argument of a JSONP answer ("callback({…})", "callback({…});", with
/// any blanks); the answer itself, trimmed, when it is not a call.
std::string_view JsonpArgument(std::string_view answer);

/// JavaScript object text as strict JSON: keys written as bare names or
/// numbers quoted, single-quoted strings double-quoted, control characters
/// left raw inside strings escaped. JSON stays as it is.
std::string StrictJson(std::string_view script);

/// HTML text with the entities JSON in an attribute or text node is written
/// with (&quot; &#34; &#39; &apos; &lt; &gt; &amp;) decoded.
std::string JsonFromHtmlText(std::string_view html);

/// One parsed answer: its parser and the tree it holds.
class ParsedJson {
 public:
  /// text: JSON; with script set, JavaScript object text (see StrictJson).
  explicit ParsedJson(std::string_view text, bool script = false);
  ParsedJson(const ParsedJson&) = delete;
  ParsedJson& operator=(const ParsedJson&) = delete;

  bool Ok() const { return error_.empty(); }
  /// Why the text could not be read ("" when it was).
  const std::string& Error() const { return error_; }
  simdjson::dom::element Root() const { return root_; }

 private:
  simdjson::dom::parser parser_;
  simdjson::dom::element root_;
  std::string error_;
};

using JsonNode = std::optional<simdjson::dom::element>;

/// The member key of an object; nothing for another value or a missing key.
JsonNode JsonChild(JsonNode node, std::string_view key);
/// The elements of an array; none for another value.
std::vector<simdjson::dom::element> JsonItems(JsonNode node);
/// A value as text: strings as they are, numbers as written (as near as the
/// parser keeps them), true/false; "" for null, objects, arrays and nothing.
std::string JsonText(JsonNode node);

}  // namespace plexomar
