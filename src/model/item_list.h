#pragma once
// The rows of the item list and the operations on them that do not need a window.

#include <cstddef>
#include <string>
#include <vector>

#include "model/item_row.h"

namespace plexomar {

/// Removes the rows at the given indexes (any order; duplicates and indexes past
/// the end are ignored) and returns how many were removed. The selected rows
/// themselves go, never another row that happens to share a name.
std::size_t RemoveRowsAt(std::vector<ItemRow>& rows, std::vector<std::size_t> indexes);

/// The incoming rows whose offer id neither the listed rows nor an earlier
/// incoming row holds, in their order: a list never holds an offer twice, so a
/// package never copies one twice. Rows without an id are kept (they cannot
/// be told apart, and the run reports them).
std::vector<ItemRow> WithoutListedOffers(const std::vector<ItemRow>& listed,
                                         std::vector<ItemRow> incoming);

/// The count label's text: the number of rows in decimal.
std::string RowCountText(std::size_t count);

}  // namespace plexomar
