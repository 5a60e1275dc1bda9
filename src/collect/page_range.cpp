/*
 * Checks a requested page range against the total, gives the message for a refused one, and sets a
 * listing source to read an accepted one.
 */
#include "collect/page_range.h"

#include "collect/address_recognition.h"

namespace plexomar {

PageRangeVerdict CheckPageRange(int from, int to, int total) {
  // Bounds come before order: with 40 pages, 50 to 3 is OutOfBounds, while 9 to 3 is BadSpan.
  if (to > total || from >= total || from < 1 || to < 1) return PageRangeVerdict::OutOfBounds;
  if (from > to) return PageRangeVerdict::BadSpan;
  return PageRangeVerdict::Accepted;
}

PageRangeVerdict CheckPageRange(std::string_view fromText, std::string_view toText, int total) {
  return CheckPageRange(TextToInt(fromText), TextToInt(toText), total);
}

std::string_view PageRangeMessage(PageRangeVerdict verdict) {
  switch (verdict) {
    case PageRangeVerdict::OutOfBounds:
      return kPageRangeBoundsError;
    case PageRangeVerdict::BadSpan:
      return kPageRangeSpanError;
    case PageRangeVerdict::Accepted:
      break;
  }
  return "";
}

void ApplyPageRange(ListingSource& source, int from, int to) {
  source.lastPage = to;
  // Pages before the start count as read: from 5 gives 4.
  source.pagesRead = from - 1;
}

}  // namespace plexomar
