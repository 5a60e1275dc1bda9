/*
 * List operations that keep the order of the remaining rows and move rows instead of copying them,
 * each in a single pass over the rows.
 */
#include "model/item_list.h"

#include <algorithm>
#include <unordered_set>

namespace plexomar {

std::vector<ItemRow> WithoutListedOffers(const std::vector<ItemRow>& listed,
                                         std::vector<ItemRow> incoming) {
  std::unordered_set<std::string> seen;
  seen.reserve(listed.size() + incoming.size());
  for (const ItemRow& row : listed)
    if (!row.id.empty()) seen.insert(row.id);
  std::vector<ItemRow> fresh;
  fresh.reserve(incoming.size());
  for (ItemRow& row : incoming) {
    // insert both tests and records the id, so a repeat within incoming is caught as well.
    if (!row.id.empty() && !seen.insert(row.id).second) continue;
    fresh.push_back(std::move(row));
  }
  return fresh;
}

std::size_t RemoveRowsAt(std::vector<ItemRow>& rows, std::vector<std::size_t> indexes) {
  std::sort(indexes.begin(), indexes.end());
  // Duplicates must go: with {2, 2, 5}, next would stay on the second 2 once read passed it, and
  // row 5 would survive.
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
