#pragma once
// The target category's property list: read from the cache file
// options/<cid>.txt while it is fresh, else fetched from the open-platform
// property service, else from the maker's data service (a ZIP archive), else
// from the outside category service (gzip-compressed GBK).
//
// Workers fetch without any lock shared between categories: one fetch per
// category at a time, by that category's latch, and a cache file is only
// ever replaced whole, so a reader never sees one half-written.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "generate/property_matcher.h"
#include "web/cancel_token.h"
#include "web/text_utils.h"

namespace plexomar {

/// One latch per category: the workers that want a category's list while one
/// of them fetches it wait for that one and then read the file it wrote,
/// instead of each fetching the same megabyte; other categories go on.
class CategoryLatches {
 public:
  /// Held while it lives: the category's latch, and what keeps it in the table.
  class Held {
   public:
    Held(std::shared_ptr<std::mutex> latch) : latch_(std::move(latch)), lock_(*latch_) {}

   private:
    std::shared_ptr<std::mutex> latch_;  // declared first: outlives the lock
    std::unique_lock<std::mutex> lock_;
  };
  /// Waits until no other worker holds cid's latch, then holds it.
  Held Hold(const std::string& cid);

 private:
  std::mutex tableMutex_;  // a leaf, held only to find or add an entry
  // A latch lives while a worker holds or waits for it; a run's categories
  // are forgotten as they go.
  std::map<std::string, std::weak_ptr<std::mutex>> latches_;
};

/// Where LoadCategoryProps looks and what it shares with the other workers.
struct CategoryPropsSources {
  std::filesystem::path optionsFolder;  // holds the cache files
  std::string openProps;                // base URL of the open-platform property service
  std::string makerData;                // base URL of the maker's data service; "" = not used
  std::string makerDataKey;             // key part of the file-name cipher
  std::string categoryService;          // base URL of the outside category service; "" = not used
  CategoryLatches* latches = nullptr;   // the run's; null: a lone caller needs none
  const CancelToken* cancel = nullptr;
  /// GET of an address: the body bytes, "" on failure (the run asks with a timed request).
  std::function<std::string(const std::string& url)> fetch;
  /// Told why an answer was given up after it came (the category service's
  /// answer unpacking beyond its limit), so the run's log can say it.
  std::function<void(const std::string& what, const std::string& why)> givenUp;
};

/// A property list as the workers share it, read once: never changed.
struct PropsList {
  explicit PropsList(std::string listText) : text(std::move(listText)), catalogue(text) {}
  std::string text;
  PropertyCatalogue catalogue;
};
using PropsText = std::shared_ptr<const PropsList>;  // never null

/// The property list of category cid, "鞋码" read as "尺码"; its text is ""
/// when every source fails or cid is not a category id (only digits make a
/// file name).
PropsText LoadCategoryProps(const std::string& cid, const std::string& itemId,
                            const CategoryPropsSources& sources);

/// Cache files stay fresh for 30 days after their last change.
inline constexpr std::chrono::hours kCacheLifetime{24 * 30};
bool IsCacheFresh(std::filesystem::file_time_type modified, std::filesystem::file_time_type now);

/// True for an answer of the open-platform service that must not be used: one
/// of its error texts, or shorter than 700 bytes.
bool IsUnusablePropsAnswer(std::string_view content);

/// True for a non-empty text of ASCII digits only.
bool IsCategoryId(std::string_view cid);

/// RC4 keystream applied to data (the same call enciphers and deciphers).
std::string Rc4(std::string_view key, std::string_view data);

/// The "un" value of the maker's download request: the hex form of
/// cid + ".txt.zip" enciphered under key + the date as yyyyMMdd.
std::string MakerFileToken(std::string_view cid, std::string_view key, const DateTime& today);

/// The bytes of the entry named exactly entryName in a ZIP archive held in
/// memory. False for a damaged archive, a missing entry or one that unpacks
/// beyond limit bytes.
bool ReadZipEntry(std::string_view archive, std::string_view entryName, std::size_t limit,
                  std::string& bytes);

}  // namespace plexomar
