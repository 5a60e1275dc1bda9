#pragma once
// The pieces of category resolution that do not talk to the network: reading
// the page, building the requests, reading the answers, and the attribute
// pairs of the Business Assistant package (with the SPU level look-ups handed
// in as a function, so the whole algorithm runs offline in tests).

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "pages/older_item_page.h"
#include "pages/publish_form.h"

namespace plexomar {


/// Where the name for the category search came from.
enum class CategoryNameSource { Table, Page, None };
struct CategoryName {
  std::string name;
  CategoryNameSource source = CategoryNameSource::None;
};
/// The built-in table's name for the id; when the table has no line for it,
/// the page's own name.
CategoryName ChooseCategoryName(std::string_view tableName, std::string_view pageName);

/// The keywords of the three category searches, in order: title and name with
/// every "%" removed, the name, the name up to its first "、".
std::array<std::string, 3> CategorySearchKeywords(std::string_view title, std::string_view name);
/// The category search address on the given host (scheme://host[:port]).
std::string CategorySearchUrl(std::string_view host, std::string_view keyword);
/// The value of the answer's first "sid" key, used only when it is all digits:
/// it becomes a CSV field and, later, part of a file name.
std::string CidFromSearchAnswer(std::string_view answer);

/// The offer-publish page address.
std::string PublishPageUrl(std::string_view host);
/// Cookie text, "\r\n\r\n", then the form fields with the category id.
std::string PublishRequestBody(std::string_view cookieText, std::string_view formToken,
                               std::string_view catid);
/// The three extra header lines of the offer-publish request.
std::string PublishRequestHeaders(std::string_view host);
/// The SPU level service address for one path.
std::string SpuLevelUrl(std::string_view host, std::string_view catid, std::string_view pathValues);

/// Fetches the SPU level answer for path values such as "123%3A456" (as text).
using SpuLevelFetch = std::function<std::string(const std::string& pathValues)>;

/// The attribute pairs of the page's attribute sentence, in its order, each
/// with the id found for its name in the publish form or in SPU level
/// answers; a piece without a value or without an id is left out. Every level
/// answer fetched is read into form.others, where the SKU step looks too.
std::vector<AttributePair> BuildAttributePairs(std::string_view page, PublishForm& form,
                                               const SpuLevelFetch& fetchLevel);
/// The same from the attribute sentence itself.
std::vector<AttributePair> BuildAttributePairsFromSentence(std::string_view sentence,
                                                           PublishForm& form,
                                                           const SpuLevelFetch& fetchLevel);

}  // namespace plexomar
