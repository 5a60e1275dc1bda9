#include "generate/category_props.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "model/file_bytes.h"
#include "web/encoding.h"
#include "web/private_file.h"
#include "web/request_failure.h"
#include "web/request_limits.h"

namespace plexomar {

namespace {

namespace fs = std::filesystem;

// No property list comes near this; an archive entry that unpacks larger is
// not one of ours.
constexpr std::size_t kMaxPropsBytes = 64u << 20;
constexpr std::size_t kMinUsableBytes = 700;

// A cache file's bytes; "" when it is missing or unreadable (fetched again then).
std::string CacheBytes(const fs::path& path) { return ReadWholeFile(path).value_or(std::string()); }

// Every item of a category loads the same megabyte. The lists read last are
// kept with their file's time and size and handed out again while the file
// is unchanged: no read of the file, no scans of the text, no copy.
class ReadLists {
 public:
  // The program replaces a cache file by renaming a new one over it, so a
  // changed list is a new inode as well as a new time.
  struct Stamp {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp Of(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return {static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
            info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
            info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec};
  }
  PropsText Take(const fs::path& file, const Stamp& stamp) {
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
      if (entry.file == file && entry.stamp == stamp) {
        entry.used = ++clock_;
        return entry.content;
      }
    }
    return nullptr;
  }
  void Keep(const fs::path& file, const Stamp& stamp, PropsText content) {
    std::lock_guard lock(mutex_);
    auto slot = std::find_if(entries_.begin(), entries_.end(),
                             [&](const Entry& entry) { return entry.file == file; });
    if (slot == entries_.end() && entries_.size() < kKept) slot = entries_.emplace(entries_.end());
    if (slot == entries_.end())
      slot = std::min_element(entries_.begin(), entries_.end(),
                              [](const Entry& a, const Entry& b) { return a.used < b.used; });
    *slot = {file, stamp, std::move(content), ++clock_};
  }

 private:
  static constexpr std::size_t kKept = 4;  // a few megabytes at most
  struct Entry {
    fs::path file;
    Stamp stamp;
    PropsText content;  // shared with the workers matching against it
    std::uint64_t used = 0;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
};

ReadLists& RecentLists() {
  static ReadLists lists;
  return lists;
}

// Other workers read cache files without the options lock, so a file is
// replaced whole and never seen half-written, and never through a link planted
// where it goes; a cache that cannot be written is only fetched again next time.
void WriteCacheFile(const fs::path& path, std::string_view bytes) { ReplaceOwnFile(path, bytes, 0644); }

std::string Fetch(const CategoryPropsSources& sources, const std::string& url) {
  if (sources.cancel && sources.cancel->IsCancelled()) return {};
  return sources.fetch ? sources.fetch(url) : std::string();
}

// The category's latch when the run has its table; a worker outside a run needs none.
std::optional<CategoryLatches::Held> HoldCategory(const CategoryPropsSources& sources,
                                                  const std::string& cid) {
  if (!sources.latches) return std::nullopt;
  return sources.latches->Hold(cid);
}

// Asks the maker's data service for the category's archive and stores its
// property file as the cache file. Only the expected entry is written, under
// our own name for it: names inside a downloaded archive are not trusted.
void FetchFromMaker(const CategoryPropsSources& sources, const std::string& cid,
                    const fs::path& cacheFile) {
  const std::string url = sources.makerData + "/vomu_api/down.php?un=" +
                          MakerFileToken(cid, sources.makerDataKey, LocalNow());
  const std::string archive = Fetch(sources, url);
  std::string entry;
  if (ReadZipEntry(archive, cid + ".txt", kMaxPropsBytes, entry)) WriteCacheFile(cacheFile, entry);
}

// The sources in their order, for a category whose cache holds no usable
// list (content: what it holds). Called under the category's latch: every
// source it asks writes the cache file the waiting workers read next.
std::string FetchList(const CategoryPropsSources& sources, const std::string& cid,
                      const std::string& itemId, const fs::path& cacheFile, std::string content) {
  if (content.size() < kMinUsableBytes) {
    content = Fetch(sources, sources.openProps + "/apitools/ajax_props.do?act=props&cid=" + cid);
    WriteCacheFile(cacheFile, content);
  }

  if (IsUnusablePropsAnswer(content)) {
    std::error_code ec;
    fs::remove(cacheFile, ec);
    if (!sources.makerData.empty()) FetchFromMaker(sources, cid, cacheFile);
    // Written back so that a freshly delivered file counts from now.
    content = CacheBytes(cacheFile);
    WriteCacheFile(cacheFile, content);
  }

  if (content.empty()) {
    if (!sources.categoryService.empty()) {
      const std::string packed = Fetch(sources, sources.categoryService + "/cat2.aspx?cid=" + cid);
      // A small answer may unpack to gigabytes: unpacking stops at the limit
      // and such an answer counts as none.
      bool overLimit = false;
      const std::string inflated =
          GzipInflate(packed, CurrentRequestLimits().categoryServiceBytes, &overLimit);
      if (overLimit && sources.givenUp)
        sources.givenUp("类目服务", RequestFailureText(RequestFailure::TooLarge));
      content = GbkToUtf8(std::string_view(inflated).substr(0, inflated.find('\0')));
    }
    WriteCacheFile(cacheFile, content);
    if (!sources.makerData.empty())
      Fetch(sources,
            sources.makerData + "/vomu_api/mem.php?id=" + UrlEncode(itemId, true) + "&cid=" + cid);
  }
  return content;
}

}  // namespace

CategoryLatches::Held CategoryLatches::Hold(const std::string& cid) {
  std::shared_ptr<std::mutex> latch;
  {
    std::lock_guard lock(tableMutex_);
    std::weak_ptr<std::mutex>& entry = latches_[cid];
    latch = entry.lock();
    if (!latch) {
      latch = std::make_shared<std::mutex>();
      entry = latch;
    }
    std::erase_if(latches_, [](const auto& other) { return other.second.expired(); });
  }
  return Held(std::move(latch));
}

bool IsCacheFresh(fs::file_time_type modified, fs::file_time_type now) {
  return modified + kCacheLifetime >= now;
}

bool IsUnusablePropsAnswer(std::string_view content) {
  if (content.size() < kMinUsableBytes) return true;
  const std::string_view text = content.substr(0, content.find('\0'));
  // The login error page may come in GBK as well as in UTF-8.
  static const std::string kLoginGbk = Utf8ToGbk("登录的错误信息结束");
  for (std::string_view marker :
       {std::string_view("Insufficient isv permissions"), std::string_view("502 Bad Gateway"),
        std::string_view("登录的错误信息结束"), std::string_view(kLoginGbk)}) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

bool IsCategoryId(std::string_view cid) {
  if (cid.empty()) return false;
  for (char c : cid)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Rc4(std::string_view key, std::string_view data) {
  std::array<unsigned char, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  if (!key.empty()) {
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
      j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
      std::swap(s[i], s[j]);
    }
  }
  std::string out(data);
  unsigned i = 0, j = 0;
  for (char& c : out) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

std::string MakerFileToken(std::string_view cid, std::string_view key, const DateTime& today) {
  const std::string dayKey = std::string(key) + FormatDateTime(today, "yyyyMMdd", "");
  return HexText(Rc4(dayKey, std::string(cid) + ".txt.zip"));
}

bool ReadZipEntry(std::string_view archive, std::string_view entryName, std::size_t limit,
                  std::string& bytes) {
  bytes.clear();
  if (archive.empty()) return false;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return false;
  }
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!zip) {
    zip_source_free(source);
    return false;
  }
  const std::string wanted(entryName);
  const zip_int64_t index = zip_name_locate(zip, wanted.c_str(), 0);
  bool ok = false;
  if (index >= 0) {
    if (zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0)) {
      ok = true;
      char buffer[64 * 1024];
      zip_int64_t n;
      while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
          ok = false;
          break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
      }
      if (n < 0) ok = false;
      zip_fclose(file);
    }
  }
  zip_discard(zip);  // frees the archive and its source, writes nothing
  if (!ok) bytes.clear();
  return ok;
}

PropsText LoadCategoryProps(const std::string& cid, const std::string& itemId,
                            const CategoryPropsSources& sources) {
  // The cid names a file below options/: anything but digits could leave it.
  if (!IsCategoryId(cid)) return std::make_shared<const PropsList>(std::string());
  std::error_code ec;
  fs::create_directories(sources.optionsFolder, ec);
  const fs::path cacheFile = sources.optionsFolder / (cid + ".txt");

  const auto readFreshCache = [&cacheFile] {
    std::error_code error;
    const auto modified = fs::last_write_time(cacheFile, error);
    return !error && IsCacheFresh(modified, fs::file_time_type::clock::now())
               ? CacheBytes(cacheFile)
               : std::string();
  };
  const ReadLists::Stamp stamp = ReadLists::Of(cacheFile);
  std::string content;
  std::error_code timeError;
  const bool stamped =
      stamp.size > 0 &&
      IsCacheFresh(fs::last_write_time(cacheFile, timeError), fs::file_time_type::clock::now()) &&
      !timeError;
  if (stamped)
    if (PropsText kept = RecentLists().Take(cacheFile, stamp)) return kept;
  content = readFreshCache();
  // Only a list read as it lay, with the file's time and size from before the
  // read, is kept: should the file change under the read, the stamp will not
  // fit it again.
  bool keep = stamped && content.size() >= kMinUsableBytes;

  if (IsUnusablePropsAnswer(content)) {
    keep = false;
    // Workers that waited here for the first item of a category find the list
    // it just fetched, instead of each fetching the same megabyte again.
    const auto held = HoldCategory(sources, cid);
    content = readFreshCache();
    if (IsUnusablePropsAnswer(content))
      content = FetchList(sources, cid, itemId, cacheFile, std::move(content));
  }

  // The text ends at its first zero character, and "鞋码" is read as "尺码".
  // Both in place: the list is a megabyte and every item of the category
  // loads it, and the two names have the same length.
  content.resize(std::min(content.size(), content.find('\0')));
  static constexpr std::string_view kShoeSize = "鞋码", kSize = "尺码";
  static_assert(kShoeSize.size() == kSize.size());
  for (std::size_t at = content.find(kShoeSize); at != std::string::npos;
       at = content.find(kShoeSize, at + kSize.size()))
    content.replace(at, kSize.size(), kSize);
  auto shared = std::make_shared<const PropsList>(std::move(content));
  if (keep) RecentLists().Keep(cacheFile, stamp, shared);
  return shared;
}

}  // namespace plexomar
