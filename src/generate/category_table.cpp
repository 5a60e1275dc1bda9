#include "generate/category_table.h"

#include <filesystem>
#include <system_error>

#include "model/file_bytes.h"
#include "model/program_folder.h"
#include "web/encoding.h"

namespace plexomar::embedded {
extern const std::string_view kCategoryTableData;
}  // namespace plexomar::embedded

namespace plexomar {

namespace {

// Calls add(id, name) for every line "id,name" in order. Lines end with CR LF
// in the built-in text; a lone LF (a file edited elsewhere) is accepted too.
template <typename Add>
void ForEachLine(std::string_view text, Add add) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    const std::size_t comma = line.find(',');
    if (comma == 0 || comma == std::string_view::npos) continue;
    add(line.substr(0, comma), line.substr(comma + 1));
  }
}


}  // namespace

CategoryTable::CategoryTable(std::string_view builtInGbk, std::string_view extraUtf8) {
  names_.reserve(16384);
  // The installation's lines go in first so that they win: emplace keeps the
  // first value of a key, which is also the first-line-wins rule of the table.
  ForEachLine(extraUtf8, [this](std::string_view id, std::string_view name) {
    names_.emplace(std::string(id), std::string(name));
  });
  const std::string builtIn = GbkToUtf8(builtInGbk);
  ForEachLine(builtIn, [this](std::string_view id, std::string_view name) {
    names_.emplace(std::string(id), std::string(name));
  });
}

std::string CategoryTable::Lookup(std::string_view id) const {
  if (id.empty()) return {};
  const auto it = names_.find(id);
  return it == names_.end() ? std::string() : it->second;
}

const CategoryTable& CategoryTable::Shared() {
  static const CategoryTable table = [] {
    std::error_code error;
    const std::filesystem::path extraFile = OptionsFolder() / "category_table.txt";
    std::string extra;
    if (std::filesystem::is_regular_file(extraFile, error)) {
      extra = FileText(ReadWholeFile(extraFile).value_or(std::string()), PageCharset::Gbk);
    }
    return CategoryTable(embedded::kCategoryTableData, extra);
  }();
  return table;
}

}  // namespace plexomar
