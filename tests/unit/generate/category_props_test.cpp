/*
 * Checks how a category's attribute list is found: from a cached file while that is young enough,
 * else from web services asked in turn, with the result written back to the cache. Services runs
 * the fake site and answers with whatever text a test has set, SourcesFor points the loader at
 * that site and at a temporary options folder, and Targets gives the requests back in order, so a
 * test can compare both the list and the path taken to it. Other tests call the helpers directly:
 * the freshness rule, the answer filter, the file name token and the zip reader.
 */
#include "generate/category_props.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakesite/fake_site.h"
#include "support/test_support.h"
#include "web/encoding.h"
#include "web/http_client.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;
using fakesite::FakeSite;

std::string Fixture(const std::string& name) {
  return test::ReadFileBytes(test::TestDataDir() / "props" / name);
}

// Fills the text with blanks up to 800 bytes so that its content, not its length, decides the
// outcome: 699 bytes are refused whatever they say. The 28 bytes of "Insufficient isv permissions"
// grow to 800. A text longer than size is left whole, since std::max then picks its own length.
std::string Padded(std::string text, std::size_t size = 800) {
  text.resize(std::max(size, text.size()), ' ');
  return text;
}

// The three services on the fake marketplace. Each answer is what the test
// sets; an empty one is a failed request.
struct Services {
  FakeSite site;
  std::string openAnswer;
  std::string makerAnswer;
  std::string categoryAnswer;
  std::function<void(const std::string& cid)> openAsked;  // before the open service answers

  // The handlers hold this and read the answers when a request comes in, so a test may set an
  // answer after construction, but a Services object must stay where it was built and outlive the
  // requests.
  Services() {
    site.Get("/apitools/ajax_props.do",
             [this](const fakesite::Request& req, fakesite::Response& res) {
               if (openAsked) openAsked(req.get_param_value("cid"));
               res.set_content(openAnswer, "application/json");
             });
    site.Get("/vomu_api/down.php", [this](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(makerAnswer, "application/zip");
    });
    site.Get("/vomu_api/mem.php", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content("ignored", "text/plain");
    });
    site.Get("/cat2.aspx", [this](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(categoryAnswer, "application/octet-stream");
    });
    EXPECT_TRUE(site.Start());
  }

  std::vector<std::string> Targets() const {
    std::vector<std::string> out;
    for (const auto& r : site.Requests()) out.push_back(r.target);
    return out;
  }
};

// A service left out keeps its default address, which the loader takes as not available. The
// services share one host, so the path alone tells them apart. The latches stay owned by the test
// and must live as long as loads are running.
CategoryPropsSources SourcesFor(const Services& services, const fs::path& options, bool withMaker,
                                bool withCategoryService, CategoryLatches* latches) {
  CategoryPropsSources sources;
  sources.optionsFolder = options;
  sources.openProps = services.site.BaseUrl();
  if (withMaker) sources.makerData = services.site.BaseUrl();
  sources.makerDataKey = "k";
  if (withCategoryService) sources.categoryService = services.site.BaseUrl();
  sources.latches = latches;
  // Hands on the body alone, so the loader has to tell an error from a list by its text; an HTTP
  // status does not reach it.
  sources.fetch = [](const std::string& url) {
    // as the run sends it: GET, no cookies, the default limit
    return Fetch(TimedRequest(url)).body;
  };
  return sources;
}

void AgeFile(const fs::path& file, std::chrono::hours age) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

TEST(CategoryPropsTest, CacheIsUsedWhileFreshAndRefetchedAfter) {
  test::TempDir home;
  Services services;
  CategoryLatches latches;
  const auto sources = SourcesFor(services, home.path(), false, false, &latches);
  const fs::path cache = home.path() / "50000671.txt";
  const std::string list = Fixture("50000671.json");
  // The cached copy differs from the list in one word. Getting the original back without a request
  // shows that the text came from the file and that the word was replaced while reading.
  test::WriteFileBytes(cache, ReplaceAll(list, "尺码", "鞋码"));

  AgeFile(cache, std::chrono::hours(24 * 29));
  EXPECT_EQ(LoadCategoryProps("50000671", "1", sources)->text, list);  // "鞋码" read as "尺码"
  EXPECT_EQ(services.site.RequestCount(), 0u);

  services.openAnswer = list;
  AgeFile(cache, std::chrono::hours(24 * 31));
  EXPECT_EQ(LoadCategoryProps("50000671", "1", sources)->text, list);
  EXPECT_EQ(services.Targets(),
            std::vector<std::string>{"/apitools/ajax_props.do?act=props&cid=50000671"});
  EXPECT_EQ(test::ReadFileBytes(cache), list);
  EXPECT_TRUE(IsCacheFresh(fs::last_write_time(cache), fs::file_time_type::clock::now()));

  // A cache file too short to be a list is asked for again at once.
  services.site.ClearRequests();
  test::WriteFileBytes(cache, "{}");
  EXPECT_EQ(LoadCategoryProps("50000671", "1", sources)->text, list);
  EXPECT_EQ(services.site.RequestCount(), 1u);
}

// Every item of a category loads its list; one read before is handed out
// again only while its file is the same file, unchanged.
TEST(CategoryPropsTest, AListReadBeforeIsTakenAgainOnlyWhileItsFileIsUnchanged) {
  test::TempDir home;
  Services services;
  CategoryLatches latches;
  const auto sources = SourcesFor(services, home.path(), false, false, &latches);
  const fs::path cache = home.path() / "50000671.txt";
  const std::string list = Fixture("50000671.json");
  test::WriteFileBytes(cache, list);
  EXPECT_EQ(LoadCategoryProps("50000671", "1", sources)->text, list);
  EXPECT_EQ(LoadCategoryProps("50000671", "1", sources)->text, list);

  // Replaced as the program replaces it, by a list of the very same size.
  std::string other = list;
  // The pattern is 6 characters long, so +7 is the second character after the colon. Flipping the
  // lowest bit turns a digit into its neighbour, as '2' (0x32) into '3' (0x33), and leaves the
  // length alone, so a check by size would miss the change.
  other[other.rfind("\"pid\":") + 7] ^= 1;
  ASSERT_EQ(other.size(), list.size());
  test::WriteFileBytes(home.path() / "next", other);
  fs::rename(home.path() / "next", cache);
  EXPECT_EQ(LoadCategoryProps("50000671", "1", sources)->text, other);

  // Rewritten in place, longer.
  test::WriteFileBytes(cache, list + " ");
  EXPECT_EQ(LoadCategoryProps("50000671", "1", sources)->text, list + " ");
  EXPECT_EQ(services.site.RequestCount(), 0u);
}

TEST(CategoryPropsTest, WorkersStartingTheSameCategoryTogetherFetchItsListOnce) {
  test::TempDir home;
  Services services;
  services.openAnswer = Fixture("50000671.json");
  fakesite::Knobs slow;
  slow.latency = std::chrono::milliseconds(200);  // the others queue behind the first fetch
  services.site.SetKnobs(slow);
  CategoryLatches latches;
  const auto sources = SourcesFor(services, home.path(), false, false, &latches);
  std::vector<std::thread> workers;
  std::atomic<int> lists{0};
  for (int i = 0; i < 5; ++i) {
    // The workers share one CategoryLatches through sources: the first one in fetches and stores
    // the list, and the four behind it find it there. What they capture by reference stays alive
    // because they are joined below.
    workers.emplace_back([&] {
      if (LoadCategoryProps("50000671", "1", sources)->text == services.openAnswer) ++lists;
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(lists, 5);
  EXPECT_EQ(services.site.RequestCount(), 1u);
}

// A category's list that is slow to come holds back no other category's.
TEST(CategoryPropsTest, AnotherCategoryIsFetchedWhileOneIsStillComing) {
  test::TempDir home;
  Services services;
  services.openAnswer = Fixture("50000671.json");
  std::mutex gateMutex;
  std::condition_variable gate;
  bool slowAsked = false, released = false;
  services.openAsked = [&](const std::string& cid) {
    if (cid != "1") return;
    std::unique_lock lock(gateMutex);
    slowAsked = true;
    gate.notify_all();
    // Bounded, so that the fault fails the test instead of hanging it.
    gate.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
  };
  CategoryLatches latches;
  const auto sources = SourcesFor(services, home.path(), false, false, &latches);
  std::atomic<bool> slowDone{false};
  std::thread slow([&] {
    LoadCategoryProps("1", "1", sources);
    slowDone = true;
  });
  {
    std::unique_lock lock(gateMutex);
    gate.wait(lock, [&] { return slowAsked; });
  }
  EXPECT_EQ(LoadCategoryProps("2", "1", sources)->text, services.openAnswer);
  // If one latch covered all categories, the load of category 2 would have had to wait until
  // category 1 was let go after 10 seconds. slowDone still being false shows that the two loads
  // overlapped.
  EXPECT_FALSE(slowDone);
  {
    std::lock_guard lock(gateMutex);
    // Set under the mutex, so the handler cannot test the flag and then fall asleep past the
    // notification.
    released = true;
  }
  gate.notify_all();
  slow.join();
}

TEST(CategoryPropsTest, FreshnessIsThirtyDays) {
  const auto now = fs::file_time_type::clock::now();
  EXPECT_TRUE(IsCacheFresh(now - std::chrono::hours(24 * 30), now));
  EXPECT_TRUE(IsCacheFresh(now, now));
  EXPECT_FALSE(IsCacheFresh(now - std::chrono::hours(24 * 30) - std::chrono::seconds(1), now));
}

TEST(CategoryPropsTest, UnusableAnswers) {
  struct Case {
    std::string answer;
    bool unusable;
  };
  // The padded rows are 800 bytes long, so a refusal comes from the marker in them. The login
  // message is recognised as UTF-8 and as GBK bytes. The two rows of 'x' fix the minimum length:
  // 699 bytes are refused, 700 are taken, even though the text is no JSON.
  const std::vector<Case> cases = {
      {Padded("{\"error\":\"Insufficient isv permissions\"}"), true},
      {Padded("<html><h1>502 Bad Gateway</h1></html>"), true},
      {Padded("<div>登录的错误信息结束</div>"), true},
      {Padded(Utf8ToGbk("<div>登录的错误信息结束</div>")), true},
      {std::string(699, 'x'), true},
      {std::string(700, 'x'), false},
      {Padded(std::string("{\"props\":1}\0502 Bad Gateway", 26)),
       false},  // text ends at a zero byte
      {"", true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.answer.substr(0, 40));
    EXPECT_EQ(IsUnusablePropsAnswer(t.answer), t.unusable);
  }
}

TEST(CategoryPropsTest, ErrorAnswersTurnToTheMakerArchive) {
  const std::string list = Fixture("50000671.json");
  for (const std::string& error :
       {Padded("Insufficient isv permissions"), Padded("502 Bad Gateway"),
        Padded("登录的错误信息结束"), std::string("{\"short\":true}")}) {
    SCOPED_TRACE(error.substr(0, 30));
    test::TempDir home;
    Services services;
    CategoryLatches latches;
    services.openAnswer = error;
    services.makerAnswer = Fixture("maker_50000671.zip");
    const auto sources = SourcesFor(services, home.path(), true, true, &latches);

    EXPECT_EQ(LoadCategoryProps("50000671", "77", sources)->text, list);
    const auto targets = services.Targets();
    // Two requests although the category service is set as well: the chain ends with the first
    // source that gives a usable list. ASSERT, because targets[1] is read next.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1], "/vomu_api/down.php?un=" + MakerFileToken("50000671", "k", LocalNow()));
    EXPECT_EQ(test::ReadFileBytes(home.path() / "50000671.txt"), list);
    // Only the expected entry was written: nothing else of the archive, no
    // archive file, nothing outside the folder.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(home.path()))
      files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"50000671.txt"});
    // The archive has an entry named "../escaped.txt", which would land beside the temporary
    // folder if it were unpacked under its own name.
    EXPECT_FALSE(fs::exists(home.path().parent_path() / "escaped.txt"));
  }
}

TEST(CategoryPropsTest, CategoryServiceWhenTheOthersFail) {
  struct Case {
    const char* what;
    bool withMaker;
    std::string makerAnswer;
    std::vector<std::string> targets;
  };
  // Without a maker service neither down.php nor mem.php is asked. With one, an archive that lacks
  // the category's entry and a reply that is no archive have the same effect: the loader goes on
  // to cat2.aspx, and mem.php follows with 77, the second argument of LoadCategoryProps, as its
  // id.
  const std::vector<Case> cases = {
      {"no maker service",
       false,
       "",
       {"/apitools/ajax_props.do?act=props&cid=50008055", "/cat2.aspx?cid=50008055"}},
      {"maker archive without the entry",
       true,
       Fixture("maker_50000671.zip"),
       {"/apitools/ajax_props.do?act=props&cid=50008055",
        "/vomu_api/down.php?un=" + MakerFileToken("50008055", "k", LocalNow()),
        "/cat2.aspx?cid=50008055", "/vomu_api/mem.php?id=77&cid=50008055"}},
      {"maker answer not an archive",
       true,
       "<html>nope</html>",
       {"/apitools/ajax_props.do?act=props&cid=50008055",
        "/vomu_api/down.php?un=" + MakerFileToken("50008055", "k", LocalNow()),
        "/cat2.aspx?cid=50008055", "/vomu_api/mem.php?id=77&cid=50008055"}},
  };
  const std::string list = Fixture("50008055.json");
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    test::TempDir home;
    Services services;
    CategoryLatches latches;
    services.openAnswer = "";
    services.makerAnswer = t.makerAnswer;
    services.categoryAnswer = Fixture("cat2_50008055.gz");  // gzip of the GBK list
    const auto sources = SourcesFor(services, home.path(), t.withMaker, true, &latches);

    EXPECT_EQ(LoadCategoryProps("50008055", "77", sources)->text, list);
    EXPECT_EQ(services.Targets(), t.targets);
    EXPECT_EQ(test::ReadFileBytes(home.path() / "50008055.txt"), list);  // cached as UTF-8
    EXPECT_FALSE(fs::exists(home.path() / "gzip.dll"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "gzip.dll"));
  }
}

TEST(CategoryPropsTest, EverySourceFailingGivesNothingAndAsksAgainNextTime) {
  test::TempDir home;
  Services services;
  CategoryLatches latches;
  services.categoryAnswer = "not gzip";
  const auto sources = SourcesFor(services, home.path(), true, true, &latches);
  EXPECT_EQ(LoadCategoryProps("50000671", "1", sources)->text, "");
  const std::size_t first = services.site.RequestCount();
  EXPECT_EQ(first, 4u);
  EXPECT_EQ(LoadCategoryProps("50000671", "1", sources)->text, "");
  // The failure is neither cached nor remembered: the second load goes through the same 4
  // requests, 8 in all. A failed load still gives a result that can be dereferenced, with an empty
  // text.
  EXPECT_EQ(services.site.RequestCount(), 2 * first);
}

TEST(CategoryPropsTest, OnlyDigitsNameACacheFile) {
  test::TempDir home;
  Services services;
  services.openAnswer = Fixture("50000671.json");
  const auto sources = SourcesFor(services, home.path(), false, false, nullptr);
  // The id becomes a file name and part of a request, so one that is empty or has a non-digit is
  // turned away before either. The usable openAnswer above means that a list would have been
  // stored had an id passed.
  for (const char* cid : {"", "../50000671", "5000 0671", "50000671.txt", "/etc/x"}) {
    SCOPED_TRACE(cid);
    EXPECT_EQ(LoadCategoryProps(cid, "1", sources)->text, "");
  }
  EXPECT_EQ(services.site.RequestCount(), 0u);
  EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST(CategoryPropsTest, FileNameCipher) {
  // The published RC4 test vector, then the round trip of a request name.
  EXPECT_EQ(HexText(Rc4("Key", "Plaintext")), "BBF316E8D940AF0AD3");
  const DateTime day{2017, 5, 8, 0, 0, 0};
  const std::string token = MakerFileToken("162104", "secret", day);
  ASSERT_EQ(token.size(), 2 * std::string("162104.txt.zip").size());
  std::string bytes;
  for (std::size_t i = 0; i < token.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16)));
  // RC4 undoes itself when run again with the same key. The key is the secret followed by the date
  // as eight digits, month and day padded with zeros, so the token changes with the day.
  EXPECT_EQ(Rc4("secret20170508", bytes), "162104.txt.zip");
  EXPECT_NE(MakerFileToken("162104", "secret", AddDays(day, 1)), token);
}

TEST(CategoryPropsTest, ZipEntryReading) {
  const std::string archive = Fixture("maker_50000671.zip");
  std::string bytes;
  EXPECT_TRUE(ReadZipEntry(archive, "50000671.txt", 1 << 20, bytes));
  EXPECT_EQ(bytes, Fixture("50000671.json"));
  EXPECT_FALSE(ReadZipEntry(archive, "50000671.txt", 100, bytes));  // unpacks beyond the limit
  // bytes still held the list from the read above, so this shows that a refused read clears it and
  // leaves no partial text.
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(
      ReadZipEntry(archive, "escaped.txt", 1 << 20, bytes));  // only "../escaped.txt" is there
  // A zip's directory is at the end of the file, so the first half has lost it and the read fails.
  EXPECT_FALSE(ReadZipEntry(archive.substr(0, archive.size() / 2), "50000671.txt", 1 << 20, bytes));
  EXPECT_FALSE(ReadZipEntry("", "50000671.txt", 1 << 20, bytes));
}

}  // namespace
}  // namespace plexomar
