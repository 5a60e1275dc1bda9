#pragma once
// The same JSON data written the way another server or serializer writes it:
// the fake marketplace's answers in other formattings, for tests that show
// the program reads data, not bytes.

#include <optional>
#include <string>
#include <string_view>

namespace plexomar::fakesite {

enum class JsonFormat {
  AsIs,
  Compact,    // no blank between tokens
  Spaced,     // a blank after every colon and comma, a line per member and element
  Reordered,  // every object's members in the reverse order
  Escaped,    // every "/" as "\/", every character past ASCII as \uXXXX (pairs past U+FFFF)
};

/// "compact", "spaced", "reordered", "escaped" (or "" / "as-is"); nothing for another name.
std::optional<JsonFormat> JsonFormatNamed(std::string_view name);

/// JSON text written again in format; text that is not JSON comes back as it is.
std::string Reformat(std::string_view json, JsonFormat format);

/// An answer that holds JSON somewhere — the whole body, a JSONP call's
/// argument, the object a script assigns (offer_details, __INIT_DATA, the
/// second argument of window.context's call, bare numeric keys allowed), or
/// else HTML attribute values holding JSON as &quot;-escaped text (the
/// publish page's form) — with that JSON written again in format; the rest
/// stays byte for byte.
std::string ReformatAnswer(std::string_view body, JsonFormat format);

}  // namespace plexomar::fakesite
