#include "model/ini_file.h"

#include <vector>

#include "model/file_bytes.h"
#include "web/ascii_text.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Lines may end in CR LF, LF or a lone CR: files edited by hand on any system.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back(bytes.substr(start, i - start));
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// "[name]" gives name; anything else is not a section line.
bool SectionName(std::string_view line, std::string_view& name) {
  line = TrimBlanks(line);
  if (line.size() < 2 || line.front() != '[') return false;
  auto close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = TrimBlanks(line.substr(1, close - 1));
  return true;
}

bool InQuotes(std::string_view value) {
  return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// The blanks around a value are dropped when it is read, so a value that
// begins or ends with one (a title suffix " 包邮现货") is written in quotes,
// and so is one that is itself in quotes, which a read would otherwise strip.
// GBK's second bytes are never a blank or a quote, so the ends are whole characters.
std::string QuotedWhereNeeded(std::string_view value) {
  if (value.empty() || !(IsBlank(value.front()) || IsBlank(value.back()) || InQuotes(value)))
    return std::string(value);
  return "\"" + std::string(value) + "\"";
}

std::string_view Unquoted(std::string_view value) {
  return InQuotes(value) ? value.substr(1, value.size() - 2) : value;
}

// A value as stored, blanks around it and the quotes of a quoted one dropped.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(line.substr(0, eq));
  value = Unquoted(TrimBlanks(line.substr(eq + 1)));
  return true;
}

// Cuts GBK bytes to the buffer limit without leaving half a character behind.
std::string CutToLimit(std::string_view gbk) {
  if (gbk.size() <= kIniValueLimit) return std::string(gbk);
  std::size_t end = 0;
  while (end < gbk.size()) {
    auto lead = static_cast<unsigned char>(gbk[end]);
    std::size_t width = 1;
    if (lead >= 0x81 && lead <= 0xFE && end + 1 < gbk.size()) {
      auto second = static_cast<unsigned char>(gbk[end + 1]);
      width = (second >= 0x30 && second <= 0x39) ? 4 : 2;
    }
    if (end + width > kIniValueLimit) break;
    end += width;
  }
  return std::string(gbk.substr(0, end));
}

}  // namespace

std::string IniValueFromBytes(std::string_view bytes, std::string_view section,
                              std::string_view key) {
  bool inSection = false;
  for (auto line : SplitLines(bytes)) {
    std::string_view name;
    if (SectionName(line, name)) {
      inSection = SameName(name, section);
      continue;
    }
    std::string_view k, v;
    if (inSection && KeyLine(line, k, v) && SameName(k, key)) return CutToLimit(v);
  }
  return {};
}

std::string IniBytesWithValue(std::string_view bytes, std::string_view section,
                              std::string_view key, std::string_view gbkValue) {
  auto lines = SplitLines(bytes);
  // A line break inside a value would turn its tail into a line of its own.
  std::string value(gbkValue);
  for (auto& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  std::string newLine = std::string(key) + "=" + QuotedWhereNeeded(value);
  std::vector<std::string> out;
  out.reserve(lines.size() + 2);
  bool inSection = false, sectionSeen = false, done = false;
  std::size_t lastInSection = 0;  // index in out after which a new key goes
  for (auto line : lines) {
    std::string_view name;
    if (SectionName(line, name)) {
      inSection = SameName(name, section);
      out.emplace_back(line);
      if (inSection && !sectionSeen) {
        sectionSeen = true;
        lastInSection = out.size();
      }
      continue;
    }
    std::string_view k, v;
    if (inSection && !done && KeyLine(line, k, v) && SameName(k, key)) {
      out.push_back(newLine);
      done = true;
    } else {
      out.emplace_back(line);
    }
    if (inSection && !TrimBlanks(line).empty()) lastInSection = out.size();
  }
  if (!done) {
    if (sectionSeen) {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastInSection), newLine);
    } else {
      out.push_back("[" + std::string(section) + "]");
      out.push_back(newLine);
    }
  }
  std::string result;
  for (const auto& line : out) result += line + "\r\n";
  return result;
}

IniValues IniValuesFromBytes(std::string_view bytes) {
  IniValues values;
  std::string section;
  // Line by line as IniValueFromBytes reads them, without a list of them all:
  // a file of a hundred million blank lines costs one pass and no memory.
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    start = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);
    std::string_view name, k, v;
    if (SectionName(line, name)) {
      section = AsciiLower(name);
      continue;
    }
    // The first occurrence of a key wins, as a read of one key finds it.
    if (KeyLine(line, k, v)) values.emplace(section + '\n' + AsciiLower(k), CutToLimit(v));
  }
  return values;
}

std::string IniValue(const IniValues& values, std::string_view section, std::string_view key) {
  const auto it = values.find(AsciiLower(section) + '\n' + AsciiLower(key));
  return it == values.end() ? std::string() : GbkToUtf8(it->second);
}

IniValues ReadIniFile(const std::filesystem::path& file, std::string& problem) {
  const std::optional<std::string> bytes = ReadWholeFile(file, kSettingsFileLimit, problem);
  return bytes ? IniValuesFromBytes(*bytes) : IniValues{};
}

std::string ReadIniValue(const std::filesystem::path& file, std::string_view section,
                         std::string_view key) {
  std::string problem;
  auto bytes = ReadWholeFile(file, kSettingsFileLimit, problem);
  if (!bytes) return {};
  return GbkToUtf8(IniValueFromBytes(*bytes, section, key));
}

bool WriteIniValue(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, std::string_view value) {
  // A file that could not be read (a pipe, a device, one past the limit)
  // is never replaced by one that would hold only this key.
  std::string problem;
  auto bytes = ReadWholeFile(file, kSettingsFileLimit, problem);
  if (!problem.empty()) return false;
  return WriteFileAtomically(
      file, IniBytesWithValue(bytes.value_or(std::string()), section, key, Utf8ToGbk(value)));
}

}  // namespace plexomar
