#include "model/item_list.h"

#include <algorithm>

namespace plexomar {

std::size_t RemoveRowsAt(std::vector<ItemRow>& rows, std::vector<std::size_t> indexes) {
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  std::size_t removed = 0, write = 0, next = 0;
  for (std::size_t read = 0; read < rows.size(); ++read) {
    if (next < indexes.size() && indexes[next] == read) {
      ++next;
      ++removed;
      continue;
    }
    if (write != read) rows[write] = std::move(rows[read]);
    ++write;
  }
  rows.resize(write);
  return removed;
}

std::string RowCountText(std::size_t count) { return std::to_string(count); }

}  // namespace plexomar
