#pragma once
// The encoding edge: every text inside the program is UTF-8. Bytes from the
// marketplace and files on disk are GBK; the CSV package is GBK (written as
// GB18030, its superset, so no character is lost), the Business Assistant
// package UTF-16LE.

#include <optional>
#include <string>
#include <string_view>

namespace plexomar {

/// The charsets pages are decoded with.
enum class PageCharset { Utf8, Gbk, Utf16Le, Utf16Be };

/// A response body's real charset, decided in this order: the Content-Type
/// value's charset; a byte-order mark; the first <meta charset> or
/// <meta http-equiv="Content-Type" content="…charset=…"> of the head (other
/// tags' attributes never count); else UTF-8 when the bytes are valid UTF-8
/// holding a sequence of three or more bytes, else GBK. This is the program's
/// one charset decision: what a source declares holds even when its bytes
/// happen to be valid UTF-8 (GBK "女装" is), except that a declared GBK gives
/// way to bytes that are valid UTF-8 with many (16 or more) multi-byte
/// sequences: a page saved again as UTF-8 under its old meta. Unknown charset
/// names are passed over.
PageCharset DetectPageCharset(std::string_view bytes, std::string_view contentType = {});
/// A response body as text: decoded by DetectPageCharset (GBK as GB18030, its
/// superset), a byte-order mark left out, zero characters made spaces.
std::string PageText(std::string_view bytes, std::string_view contentType = {});
/// The Content-Type value of the last response in a raw header block (the
/// block holds one response per redirect); "" when it has none.
std::string ResponseContentType(std::string_view rawHeaders);

/// GBK/GB18030 bytes to UTF-8; undecodable bytes become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);
/// UTF-8 to GB18030 bytes (GBK for every GBK character); invalid UTF-8 bytes become '?'.
std::string Utf8ToGbk(std::string_view utf8);
/// True when a GBK reader reads the character back from the CSV package: GBK
/// has it and GB18030 writes it with GBK's one or two bytes. Emoji, rare
/// symbols and € (which GB18030 writes elsewhere than GBK's 0x80) fail.
bool GbkHasCharacter(char32_t c);
/// The text with every character GBK lacks written as an HTML character
/// reference ("&#x1F600;") when html is set, else left out; the characters left
/// out are counted into dropped. Bytes that are not UTF-8 pass as they are.
std::string FitToGbk(std::string_view utf8, bool html, int& dropped);
/// UTF-8 to UTF-16LE bytes without terminator; invalid UTF-8 bytes become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);
/// UTF-16LE bytes to UTF-8 (a trailing odd byte is dropped).
std::string Utf16LeToUtf8(std::string_view utf16);
/// Replaces invalid UTF-8 sequences by U+FFFD.
std::string SanitizeUtf8(std::string_view text);
/// A file's text by the same decision as a page's: a byte-order mark, else the
/// charset the file is known to have (the category table is GBK), else, for
/// files a user may save either way (install.ini), UTF-8 only when the bytes
/// are valid UTF-8 holding a sequence of three or more bytes.
std::string FileText(std::string_view bytes, std::optional<PageCharset> known);
bool IsValidUtf8(std::string_view text);

// Names the pipeline uses for its conversions. The "ANSI" text is our
// internal UTF-8 text.
/// UTF-8 text as UTF-8 bytes (identity).
inline std::string AnsiToUtf8Text(std::string_view text) { return std::string(text); }
/// UTF-8 bytes ending with one zero byte.
std::string Utf8BytesFromAnsi(std::string_view text);
/// Text up to the first zero byte.
std::string AnsiFromUtf8Bytes(std::string_view bytes);
/// UTF-16LE bytes followed by one zero character.
std::string Utf16FromAnsi(std::string_view text);

}  // namespace plexomar
