// The run controller with a scripted item pipeline: start checks, claiming
// under five threads, the end of a run, pause, continue and stop.
#include "generate/generation_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "generate/package_check.h"
#include "generate/package_location.h"
#include "generate/package_lock.h"
#include "generate/package_writer.h"
#include "support/recording_run_host.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

using namespace std::chrono_literals;
using FakeHost = test::RecordingRunHost;

std::vector<ItemRow> Rows(int n) {
  std::vector<ItemRow> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({"item " + std::to_string(i), "", "", std::to_string(1000 + i)});
  return rows;
}

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  return done();
}

// Each test gets its own desktop, so default paths land in a temporary folder.
class GenerationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    oldHome_ = home ? home : "";
    setenv("HOME", home_.str().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { setenv("HOME", oldHome_.c_str(), 1); }
  test::TempDir home_;
  std::string oldHome_;
};

TEST_F(GenerationRunTest, StartChecksComeInOrder) {
  FakeHost host;
  std::atomic<int> items{0};
  GenerationRun run(host, {}, [&](ItemContext&) { ++items; });

  EXPECT_EQ(run.StartRun(), GenerationRun::StartResult::EmptyList);
  EXPECT_EQ(host.events,
            std::vector<std::string>{std::string("Message:提示:") + kEmptyListMessage});
  EXPECT_TRUE(host.path.empty());

  // A start with rows writes the default path into the path box.
  host.events.clear();
  host.rows = Rows(1);
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  EXPECT_EQ(host.events[0].rfind("Path:", 0), 0u);
  EXPECT_EQ(host.events[1], "SignIn");
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  const std::string firstPath = host.totals.packagePath;
  const std::string folder =
      (home_.path() / "Desktop" / PathFromUtf8("Plexomar生成数据包")).string();
  EXPECT_EQ(firstPath.rfind(folder + "/aliT", 0), 0u) << firstPath;
  EXPECT_EQ(firstPath.substr(firstPath.size() - 4), ".csv");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  ASSERT_TRUE(run.WaitForWorkers());
}

// More rows than a package holds: packages of at most 1000 records, NAME.csv,
// NAME_2.csv … each with its image folder, the list emptied of every written
// row. Another run holding a later package's path refuses the start before
// any row changes.
TEST_F(GenerationRunTest, ALongRunWritesAPackagePerThousandRows) {
  const test::TempDir out;
  const std::string path = (out.path() / "shop.csv").string();
  FakeHost host;
  host.rows = Rows(2500);
  host.path = path;
  {
    const PackageLock::Taken other =
        PackageLock::Take(PathFromUtf8(SplitPackagePath(PartPackagePath(path, 3)).ImageFolder()));
    GenerationRun refused(host, {}, [](ItemContext&) {});
    EXPECT_EQ(refused.StartRun(), GenerationRun::StartResult::PackageBusy);
    EXPECT_EQ(host.rows.size(), 2500u);
  }
  // A later package's file or image folder that is a link is refused like
  // the first one's: its pictures would go wherever the link points.
  for (const std::string& link :
       {PartPackagePath(path, 3), SplitPackagePath(PartPackagePath(path, 2)).ImageFolder()}) {
    std::filesystem::remove_all(PathFromUtf8(link));  // what the refused run above made
    std::filesystem::create_directory_symlink(out.path() / "elsewhere", PathFromUtf8(link));
    GenerationRun refused(host, {}, [](ItemContext&) {});
    EXPECT_EQ(refused.StartRun(), GenerationRun::StartResult::PackagePathUnusable) << link;
    EXPECT_EQ(host.rows.size(), 2500u);
    std::filesystem::remove(PathFromUtf8(link));
  }
  std::mutex m;
  std::map<std::string, int> folders;  // image folder -> items
  GenerationRun run(host, {}, [&](ItemContext& ctx) {
    {
      std::lock_guard lock(m);
      ++folders[ctx.imageFolder.filename().string()];
    }
    ctx.record.title = "t" + ctx.itemId;
    AppendRecord(ctx);
  });
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());

  EXPECT_TRUE(host.totals.packageWritten);
  EXPECT_EQ(host.totals.successes, 2500);
  const std::vector<std::pair<std::string, int>> expected = {
      {"shop.csv", 1000}, {"shop_2.csv", 1000}, {"shop_3.csv", 500}};
  ASSERT_EQ(host.totals.packages.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const PackageTotals& package = host.totals.packages[i];
    EXPECT_EQ(package.path, (out.path() / expected[i].first).string());
    EXPECT_EQ(package.records, expected[i].second);
    EXPECT_TRUE(package.written);
    const std::string text = test::ReadFileBytes(PathFromUtf8(package.path));
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), 3 + expected[i].second);
    const std::string folderName = expected[i].first.substr(0, expected[i].first.size() - 4);
    EXPECT_EQ(folders[folderName], expected[i].second);
    EXPECT_TRUE(std::filesystem::is_directory(out.path() / folderName));
  }
  EXPECT_TRUE(host.rows.empty());
  bool splitLine = false;
  for (const std::string& line : host.log)
    splitLine |= line.find("分成 3 个数据包，每个不超过 1000 个宝贝") != std::string::npos;
  EXPECT_TRUE(splitLine);
}

// A run reads the settings once, at its start: a change on the settings page
// meanwhile is for the next run, not for this run's items.
TEST_F(GenerationRunTest, ARunsItemsSeeTheSettingsOfItsStart) {
  FakeHost host;
  host.rows = Rows(6);
  host.settings.attributeMapping = "a==b\r\n";
  std::atomic<bool> changed{false};
  std::mutex m;
  std::set<std::string> seen;
  GenerationRun run(host, {}, [&](ItemContext& ctx) {
    WaitFor([&] { return changed.load(); });
    std::lock_guard lock(m);
    seen.insert(ctx.host->LiveSettings().attributeMapping);
  });
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  host.Exclusive([&] { host.settings.attributeMapping = "c==d\r\n"; });
  changed = true;
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());
  EXPECT_EQ(seen, std::set<std::string>{"a==b\r\n"});
}

TEST_F(GenerationRunTest, FormatChoosesThePrefixAndChosenPathsAreKept) {
  FakeHost host;
  host.rows = Rows(1);
  host.settings.packageFormat = PackageFormat::BusinessAssistant;
  GenerationRun run(host, {}, [](ItemContext&) {});
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  EXPECT_NE(host.totals.packagePath.find("/aliS"), std::string::npos);
  ASSERT_TRUE(run.WaitForWorkers());
  // The written file is a Business Assistant package without records.
  EXPECT_EQ(test::ReadFileBytes(PathFromUtf8(host.totals.packagePath)),
            BusinessAssistantHeaderBytes() + std::string(2, '\0'));

  // A path chosen with "更改" is used as it is; its image folder is created.
  host.rows = Rows(1);
  host.path = (home_.path() / "mine.pkg.csv").string();
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Locked([&] { return host.endings == 2; }); }));
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "mine.pkg.csv"));
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() / "mine"));
  ASSERT_TRUE(run.WaitForWorkers());
}

// Rows claimed exactly once, the end once, the counts adding up, whatever
// the list size against five workers and whatever the interleaving.
TEST_F(GenerationRunTest, EveryRowIsClaimedOnceAndTheRunEndsOnce) {
  for (int n : {0, 1, 2, 5, 6, 37}) {
    FakeHost host;
    host.rows = Rows(n);
    // Rows without an id go before the run and are not counted.
    host.rows.insert(host.rows.begin(), ItemRow{"no id", "", "", ""});
    host.rows.push_back(ItemRow{"no id either", "", "", ""});
    host.selected.insert(2);  // selected by the user before the start: a failed row, it stays
    std::mutex m;
    std::map<int, int> claims;
    std::set<int> threads;
    GenerationRun run(host, {}, [&](ItemContext& ctx) {
      {
        std::lock_guard lock(m);
        ++claims[ctx.row];
        threads.insert(ctx.thread);
      }
      EXPECT_EQ(ctx.itemId, std::to_string(1000 + ctx.row));
      std::this_thread::sleep_for(std::chrono::microseconds(100 * (ctx.row % 4)));
      if (ctx.row % 3 != 0) {  // every third item has no title
        ctx.record.title = "t" + ctx.itemId;
        AppendRecord(ctx);
      }
    });
    ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
    ASSERT_TRUE(WaitFor([&] { return host.Ended(); })) << n;
    ASSERT_TRUE(run.WaitForWorkers());

    EXPECT_EQ(host.endings, 1);
    EXPECT_EQ(static_cast<int>(claims.size()), n);
    for (const auto& [row, count] : claims) EXPECT_EQ(count, 1) << "row " << row;
    const int written = n - n / 3;
    EXPECT_EQ(host.totals.total, n);
    EXPECT_EQ(host.totals.successes, written);
    EXPECT_EQ(host.totals.failures, n - written);
    EXPECT_TRUE(host.totals.packageWritten);
    // The rows left are the items that were not written.
    EXPECT_EQ(static_cast<int>(host.rows.size()), n / 3);
    for (const ItemRow& row : host.rows) EXPECT_EQ((std::stoi(row.id) - 1000) % 3, 0) << row.id;

    // The log: count line first, the summary and location lines last.
    ASSERT_GE(host.log.size(), 4u);
    EXPECT_NE(
        host.log.front().find("  去除空ID宝贝【实际宝贝数量为" + std::to_string(n) + "  个宝贝】"),
        std::string::npos);
    EXPECT_NE(host.log[host.log.size() - 3].find(" 个宝贝 处理完毕！成功： " +
                                                 std::to_string(written) + " 失败：" +
                                                 std::to_string(n - written) + " 正在写文件..."),
              std::string::npos);
    EXPECT_NE(host.log[host.log.size() - 2].find(" 文件写成功！"), std::string::npos);
    EXPECT_NE(host.log.back().find(" 数据包存放位置" + host.totals.packagePath), std::string::npos);

    // The file holds exactly the written records.
    const std::string file = GbkToUtf8(test::ReadFileBytes(PathFromUtf8(host.totals.packagePath)));
    std::size_t lines = 0;
    for (std::size_t p = 0; (p = file.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    EXPECT_EQ(lines, 3u + written);

    const std::vector<std::string> tail(host.events.end() - 3, host.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{written > 0 ? "RemoveRows" : "Path:", "RunEnded",
                                              "Ended"}));
  }
}

TEST_F(GenerationRunTest, PauseHoldsEveryWorkerAndContinueFinishes) {
  FakeHost host;
  host.rows = Rows(200);
  std::atomic<int> items{0};
  GenerationRun run(host, {}, [&](ItemContext& ctx) {
    ++items;
    std::this_thread::sleep_for(1ms);
    ctx.checkpoint();  // a request boundary inside the step
  });
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return items >= 10; }));
  run.TogglePause();
  // Items in flight finish and reach a checkpoint: wait until the count settles
  // (a loaded machine may hold a worker back for a while), then watch it.
  int held = items;
  for (int quiet = 0; quiet < 20;) {
    std::this_thread::sleep_for(10ms);
    quiet = items == held ? quiet + 1 : 0;
    held = items;
  }
  EXPECT_LE(held, 200 - 5) << "the pause came too late to show anything";
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(items, held) << "no item started while paused";
  EXPECT_FALSE(host.Ended());
  run.TogglePause();
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  EXPECT_EQ(items, 200);
  EXPECT_EQ(host.endings, 1);
  ASSERT_TRUE(run.WaitForWorkers());
  const auto captions = host.Locked([&] {
    std::vector<std::string> c;
    for (const auto& e : host.events)
      if (e.rfind("Caption:", 0) == 0) c.push_back(e);
    return c;
  });
  EXPECT_EQ(captions, (std::vector<std::string>{"Caption:继续", "Caption:暂停"}));
}

// Stop while paused with every worker inside a request, then Start at once:
// Stop does not wait, the stopped run leaves no trace, the new run is whole,
// and the pause caption keeps the window's reading ("继续") into the new run.
TEST_F(GenerationRunTest, StopWhilePausedThenStartAgain) {
  FakeHost host;
  host.rows = Rows(12);
  std::atomic<bool> firstRun{true};
  std::atomic<int> inFlight{0};
  GenerationRun run(host, {}, [&](ItemContext& ctx) {
    if (firstRun) {
      ++inFlight;
      // A request that only ends when the run's token cancels it.
      while (!ctx.cancel->IsCancelled()) std::this_thread::sleep_for(1ms);
      ctx.Log("late line of the stopped run\r\n");
      ctx.host->SelectRow(7);
      ctx.record.title = "late";
      AppendRecord(ctx);
      return;
    }
    ctx.record.title = "t";
    AppendRecord(ctx);
  });
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return inFlight == 5; }));
  run.TogglePause();
  EXPECT_EQ(run.StartRun(), GenerationRun::StartResult::AlreadyRunning);
  const std::string firstPath = host.Locked([&] { return host.path; });

  run.StopRun();
  EXPECT_FALSE(run.IsActive());
  EXPECT_EQ(host.Locked([&] { return host.events.back(); }), "Stopped");
  firstRun = false;
  // The list is as it was, the path box keeps the run's path, no package.
  EXPECT_EQ(host.Locked([&] { return host.rows.size(); }), 12u);
  EXPECT_EQ(host.Locked([&] { return host.path; }), firstPath);
  EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(firstPath)));

  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  // The first press after the new start only turns the caption back.
  run.TogglePause();
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());

  EXPECT_EQ(host.endings, 1);
  EXPECT_EQ(host.totals.total, 12);
  EXPECT_EQ(host.totals.successes, 12);
  EXPECT_EQ(host.totals.packagePath, firstPath) << "the next start takes the kept path";
  EXPECT_TRUE(host.rows.empty());
  for (const auto& line : host.log) EXPECT_EQ(line.find("late line"), std::string::npos);
  const std::string file = GbkToUtf8(test::ReadFileBytes(PathFromUtf8(firstPath)));
  EXPECT_EQ(file.find("late"), std::string::npos);
  // The press may come after the short run has ended: the caption is the last event then.
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "Ended"), host.events.end());
  const auto caption = std::find(host.events.rbegin(), host.events.rend(), "Caption:暂停");
  EXPECT_NE(caption, host.events.rend());
}

// A path that cannot take a package is refused before anything is fetched:
// the rows, the path and the list stay, and the message says why.
TEST_F(GenerationRunTest, AnUnusablePackagePathIsRefusedBeforeTheRun) {
  std::filesystem::create_directories(home_.path() / "folder.csv");
  std::filesystem::create_directories(home_.path() / "file");
  test::WriteFileBytes(home_.path() / "file" / "x", "not a folder");
  const std::vector<std::string> paths = {
      (home_.path() / "folder.csv").string(), (home_.path() / "file" / "x" / "pkg.csv").string(),
      "/proc/nope/pkg.csv",
      // The GBK package could not name its pictures' folder.
      (home_.path() / "春\xF0\x9F\x8C\xB8" / "pkg.csv").string()};
  // Links: the package file or its image folder would be written wherever they point.
  std::filesystem::create_directories(home_.path() / "elsewhere" / "pictures");
  test::WriteFileBytes(home_.path() / "elsewhere" / "precious.txt", "mine");
  std::filesystem::create_symlink(home_.path() / "elsewhere" / "precious.txt",
                                  home_.path() / "linked.csv");
  std::filesystem::create_directory_symlink(home_.path() / "elsewhere" / "pictures",
                                            home_.path() / "pictures");
  const std::vector<std::string> links = {(home_.path() / "linked.csv").string(),
                                          (home_.path() / "pictures.csv").string()};
  std::vector<std::string> all = paths;
  all.insert(all.end(), links.begin(), links.end());
  for (const std::string& path : all) {
    FakeHost host;
    host.rows = Rows(3);
    host.settings.downloadDescriptionImages = true;
    host.settings.packageFormat = PackageFormat::TaobaoCsv;
    host.path = path;
    int fetched = 0;
    GenerationRun run(host, {}, [&](ItemContext&) { ++fetched; });
    EXPECT_EQ(run.StartRun(), GenerationRun::StartResult::PackagePathUnusable) << path;
    EXPECT_EQ(fetched, 0);
    EXPECT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.path, path);
    bool messaged = false;
    for (const auto& e : host.events)
      messaged |= e.rfind("Message:", 0) == 0 && e.find(path) != std::string::npos;
    EXPECT_TRUE(messaged) << path;
  }
  EXPECT_EQ(test::ReadFileBytes(home_.path() / "elsewhere" / "precious.txt"), "mine");
}

// A seller's rule refused at load keeps the run from starting: under the
// other rules it would list what the seller did not ask for.
TEST_F(GenerationRunTest, ARuleOutOfRangeKeepsTheRunFromStarting) {
  FakeHost host;
  host.rows = Rows(3);
  host.path = (home_.path() / "pkg.csv").string();
  host.settings.rules = SellerRulesFromValues({{"stock_fixed", "9223372036854775807"}});
  int fetched = 0;
  GenerationRun run(host, {}, [&](ItemContext&) { ++fetched; });
  EXPECT_EQ(run.StartRun(), GenerationRun::StartResult::RulesRefused);
  EXPECT_EQ(fetched, 0);
  EXPECT_EQ(host.rows.size(), 3u);
  bool named = false;
  for (const auto& e : host.events) named |= e.find("stock_fixed") != std::string::npos;
  EXPECT_TRUE(named);
}

// A run killed after its package was written, before its list was rewritten
// (the command line rewrites the list, then FinishPackage removes the
// journal): the same run again takes that package for its own and finishes,
// every item from the journal; a file of the user's there is still refused.
TEST_F(GenerationRunTest, AKillAfterThePackageIsFinishedByTheSameRun) {
  const std::string path = (home_.path() / "pkg.csv").string();
  std::atomic<int> fetched{0};
  const auto pipeline = [&](ItemContext& ctx) {
    ++fetched;
    ctx.record.title = "t";
    AppendRecord(ctx);
  };
  const auto run = [&](bool finish) {
    FakeHost host;
    host.rows = Rows(3);
    host.path = path;
    GenerationRun generation(host, {}, pipeline);
    generation.SetListSavedAfterRun(true);
    generation.SetKeepExistingPackage(true);
    const GenerationRun::StartResult result = generation.StartRun();
    if (result != GenerationRun::StartResult::Started) return result;
    EXPECT_TRUE(WaitFor([&] { return host.Ended(); }));
    EXPECT_TRUE(generation.WaitForWorkers());
    if (finish) generation.FinishPackage();
    return result;
  };
  ASSERT_EQ(run(false), GenerationRun::StartResult::Started);  // killed before FinishPackage
  ASSERT_TRUE(std::filesystem::exists(RunJournal::PathFor(path)));
  const std::string written = test::ReadFileBytes(PathFromUtf8(path));
  test::WriteFileBytes(PathFromUtf8(path), "mine");
  EXPECT_EQ(run(false), GenerationRun::StartResult::PackageExists);
  EXPECT_EQ(test::ReadFileBytes(PathFromUtf8(path)), "mine");

  test::WriteFileBytes(PathFromUtf8(path), written);
  fetched = 0;
  ASSERT_EQ(run(true), GenerationRun::StartResult::Started);
  EXPECT_EQ(fetched, 0);
  EXPECT_EQ(CheckPackageFile(PathFromUtf8(path)).records, 3);
  EXPECT_FALSE(std::filesystem::exists(RunJournal::PathFor(path)));
  EXPECT_EQ(run(false), GenerationRun::StartResult::PackageExists);  // no journal: the user's now
}

TEST_F(GenerationRunTest, UnwritablePackageIsReportedAndTheRunStillEnds) {
  FakeHost host;
  host.rows = Rows(3);
  // The path is fine when the run starts; then a folder takes the file's place.
  const std::filesystem::path taken = home_.path() / "taken.csv";
  host.path = taken.string();
  GenerationRun run(host, {}, [taken](ItemContext& ctx) {
    std::error_code error;
    std::filesystem::create_directories(taken, error);
    ctx.record.title = "t";
    AppendRecord(ctx);
  });
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());
  EXPECT_FALSE(host.totals.packageWritten);
  bool messaged = false;
  for (const auto& e : host.events)
    messaged |= e.find(host.totals.packagePath) != std::string::npos && e.rfind("Message:", 0) == 0;
  EXPECT_TRUE(messaged);
  EXPECT_EQ(host.endings, 1);
  EXPECT_EQ(host.rows.size(), 3u) << "no package: the written items' rows stay";
  EXPECT_EQ(host.path, host.totals.packagePath) << "and so does the chosen path";
  EXPECT_NE(host.totals.packageProblem.find(host.totals.packagePath), std::string::npos);
  EXPECT_EQ(host.LinesWith("  未生成数据包：文件无法写入："), 1u);
}

// Failed items: one reason line each, the status column, the counts by reason
// in the totals and the log; a failed row stays even when it was selected.
TEST_F(GenerationRunTest, EveryFailedItemHasItsReasonAndTheReasonsAreCounted) {
  FakeHost host;
  host.rows = Rows(6);
  host.selected.insert(1);
  GenerationRun run(host, {}, [](ItemContext& ctx) {
    static const char* const kReasons[] = {"", "HTTP 状态 404", "网络超时",
                                           "", "HTTP 状态 404", ""};
    ctx.failureReason = kReasons[ctx.row - 1];
    if (ctx.row == 6) return;  // no step said why
    if (ctx.failureReason.empty()) {
      ctx.record.title = "t";
      AppendRecord(ctx);
    }
  });
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());

  EXPECT_EQ(host.totals.successes, 2);
  EXPECT_EQ(host.totals.failures, 4);
  const std::vector<std::pair<std::string, int>> counts = {
      {"HTTP 状态 404", 2}, {"网络超时", 1}, {"未写入", 1}};
  auto sorted = host.totals.failureReasons;
  std::sort(sorted.begin(), sorted.end());
  auto expected = counts;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(host.LinesWith("  第：2/6 个宝贝 下载失败，未写入，原因：HTTP 状态 404\r\n"), 1u);
  EXPECT_EQ(host.LinesWith("  第：3/6 个宝贝 下载失败，未写入，原因：网络超时\r\n"), 1u);
  EXPECT_EQ(host.LinesWith("  第：6/6 个宝贝 下载失败，未写入，原因：未写入\r\n"), 1u);
  EXPECT_EQ(host.LinesWith("未写入，原因："), 4u);
  // Only the two written items are reported done: a failure is no completion.
  EXPECT_EQ(host.LinesWith(" 个宝贝 下载完成！\r\n"), 2u);
  EXPECT_EQ(host.LinesWith("  失败原因："), 1u);
  EXPECT_EQ(host.statuses.at(0), "已写入");
  EXPECT_EQ(host.statuses.at(1), "失败：HTTP 状态 404");
  EXPECT_EQ(host.statuses.at(5), "失败：未写入");
  std::vector<std::string> left;
  for (const auto& row : host.rows) left.push_back(row.id);
  EXPECT_EQ(left, (std::vector<std::string>{"1002", "1003", "1005", "1006"}));
}

// An item a seller's filter skips is neither written nor failed: its own line
// and status, its row stays, and the totals count it apart.
TEST_F(GenerationRunTest, SkippedItemsAreCountedApartAndStayInTheList) {
  FakeHost host;
  host.rows = Rows(4);
  GenerationRun run(host, {}, [](ItemContext& ctx) {
    if (ctx.row == 2 || ctx.row == 3) {
      ctx.skipRule = "价格低于 5";
      return;
    }
    if (ctx.row == 4) ctx.failureReason = "网络超时";
    if (ctx.row == 1) {
      ctx.record.title = "t";
      AppendRecord(ctx);
    }
  });
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());

  EXPECT_EQ(host.totals.successes, 1);
  EXPECT_EQ(host.totals.skipped, 2);
  EXPECT_EQ(host.totals.failures, 1);
  ASSERT_EQ(host.totals.failureReasons.size(), 1u);
  EXPECT_EQ(host.LinesWith("  第：2/4 个宝贝 已跳过：价格低于 5\r\n"), 1u);
  EXPECT_EQ(host.LinesWith("  跳过 2 个\r\n"), 1u);
  EXPECT_EQ(host.LinesWith("成功： 1 失败：1 正在写文件"), 1u);
  EXPECT_EQ(host.statuses.at(2), "已跳过：价格低于 5");
  std::vector<std::string> left;
  for (const auto& row : host.rows) left.push_back(row.id);
  EXPECT_EQ(left, (std::vector<std::string>{"1002", "1003", "1004"}));
}

// A verification page pauses the whole run and tells the host once; after
// the check (Resume, or the "继续" press) the blocked item starts over and is
// written, counted neither as a failure nor twice.
TEST_F(GenerationRunTest, VerificationPagePausesTheRunAndTheItemIsTriedAgain) {
  FakeHost host;
  host.rows = Rows(20);
  std::atomic<bool> checkPassed{false};
  std::atomic<int> tries{0}, afterBlock{0};
  GenerationRun run(host, {}, [&](ItemContext& ctx) {
    if (ctx.row == 4) ++tries;
    if (!checkPassed && ctx.row >= 4) {
      if (ctx.row > 4) ++afterBlock;
      ctx.blockedUrl = "http://127.0.0.1/offer/" + ctx.itemId + ".html";
      return;
    }
    ctx.record.title = "t" + ctx.itemId;
    AppendRecord(ctx);
  });
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Locked([&] { return !host.blocked.empty(); }); }));
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(host.Ended());
  EXPECT_EQ(host.Locked([&] { return host.blocked.size(); }), 1u) << "one call per pause";
  EXPECT_LE(afterBlock.load(), 4) << "workers hold at their next checkpoint";
  EXPECT_EQ(host.LinesWith(" 个宝贝 遇到阿里验证页面，生成已暂停，请在浏览器中完成验证："), 1u);
  EXPECT_EQ(host.Locked([&] { return host.events.back(); }), "Blocked:" + host.blocked.front());
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "Caption:继续"), host.events.end());

  checkPassed = true;
  run.Resume();
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());
  EXPECT_EQ(host.totals.successes, 20);
  EXPECT_EQ(host.totals.failures, 0);
  EXPECT_TRUE(host.totals.failureReasons.empty());
  EXPECT_EQ(tries.load(), 2);
  EXPECT_EQ(host.LinesWith("未写入"), 0u);
  EXPECT_EQ(host.LinesWith("  继续生成\r\n"), 1u);
  EXPECT_TRUE(host.rows.empty());
}

// An item whose page always answers the verification page: the host hears
// how often the run held it there, gives it up on the third time, and the
// run goes on: the item fails for that reason, its row stays, the rest is written.
TEST_F(GenerationRunTest, AnItemGivenUpAtTheCheckFailsAndTheRunGoesOn) {
  FakeHost host;
  host.rows = Rows(12);
  GenerationRun run(host, {}, [&](ItemContext& ctx) {
    if (ctx.row == 5) {
      ctx.blockedUrl = "http://127.0.0.1/offer/1005.html";
      return;
    }
    ctx.record.title = "t" + ctx.itemId;
    AppendRecord(ctx);
  });
  std::vector<std::thread> answers;
  host.onBlocked = [&](const std::string&) {
    const int times = host.blockHandOffs.back();
    answers.emplace_back([&run, times] { times < 3 ? run.Resume() : run.SkipBlockedItem(); });
  };
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());
  for (std::thread& t : answers) t.join();

  EXPECT_EQ(host.blockHandOffs, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(host.totals.successes, 11);
  EXPECT_EQ(host.totals.failureReasons,
            (std::vector<std::pair<std::string, int>>{{"验证未通过，已跳过", 1}}));
  EXPECT_EQ(host.statuses.at(4), "失败：验证未通过，已跳过");
  EXPECT_EQ(host.LinesWith("  第：5/12 个宝贝 下载失败，未写入，原因：验证未通过，已跳过\r\n"), 1u);
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0].id, "1005");
  // Without a block to skip, the call changes nothing.
  run.SkipBlockedItem();
}

// Without a browser the run ends at the block: the package holds what was
// written, the blocked and untried rows stay, none of them counts as failed
// for a reason of its own.
TEST_F(GenerationRunTest, EndAtBlockWritesWhatWasWrittenAndKeepsTheRest) {
  FakeHost host;
  host.rows = Rows(30);
  GenerationRun* runner = nullptr;
  std::atomic<bool> blockedOnce{false};
  GenerationRun run(host, {}, [&](ItemContext& ctx) {
    if (ctx.row == 7) {
      blockedOnce = true;
      ctx.blockedUrl = "http://127.0.0.1/offer/1007.html";
      return;
    }
    if (blockedOnce) ctx.checkpoint();  // later items meet their next checkpoint
    ctx.record.title = "t";
    if (ctx.checkpoint()) AppendRecord(ctx);
  });
  runner = &run;
  std::thread ender;
  host.onBlocked = [&](const std::string&) { ender = std::thread([&] { runner->EndAtBlock(); }); };
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ender.join();
  ASSERT_TRUE(run.WaitForWorkers());

  EXPECT_TRUE(host.totals.packageWritten);
  EXPECT_EQ(host.totals.successes + host.totals.failures, 30);
  ASSERT_EQ(host.totals.failureReasons.size(), 1u);
  EXPECT_EQ(host.totals.failureReasons[0].first, "未生成（在验证页面处停止）");
  EXPECT_EQ(host.totals.failureReasons[0].second, host.totals.failures);
  EXPECT_EQ(host.LinesWith("未写入，原因："), 0u);
  EXPECT_EQ(host.statuses.at(6), "待生成");
  EXPECT_EQ(static_cast<int>(host.rows.size()), host.totals.failures);
  bool keeps1007 = false;
  for (const auto& row : host.rows) keeps1007 |= row.id == "1007";
  EXPECT_TRUE(keeps1007);
  const std::string file = GbkToUtf8(test::ReadFileBytes(PathFromUtf8(host.totals.packagePath)));
  std::size_t lines = 0;
  for (std::size_t p = 0; (p = file.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(static_cast<int>(lines), 3 + host.totals.successes);
}

// Pause, continue and stop each leave a line; after Stop the workers leave.
TEST_F(GenerationRunTest, PauseContinueAndStopAreLogged) {
  FakeHost host;
  host.rows = Rows(50);
  GenerationRun run(host, {}, [](ItemContext& ctx) {
    while (ctx.checkpoint()) std::this_thread::sleep_for(1ms);
  });
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  run.TogglePause();
  run.TogglePause();
  run.StopRun();
  EXPECT_EQ(host.LinesWith("  生成已暂停，点继续接着生成\r\n"), 1u);
  EXPECT_EQ(host.LinesWith("  继续生成\r\n"), 1u);
  EXPECT_EQ(host.LinesWith("  生成已停止\r\n"), 1u);
  EXPECT_TRUE(WaitFor([&] { return run.WorkersLeft(); }));
}

// An item whose pictures come when the test lets them: its record is
// appended then, as the real finish part appends it after its last picture.
class HeldItem final : public OpenItem {
 public:
  HeldItem(ItemContext& ctx, const std::atomic<bool>& arrived) : ctx_(ctx), arrived_(arrived) {}
  bool Advance() override {
    // The record even of a stopped run: it is the run that must not keep it.
    if (!arrived_) return !ctx_.Continue();
    ctx_.record.title = "t" + ctx_.itemId;
    AppendRecord(ctx_);
    return true;
  }
  void AwaitAnswer() override { std::this_thread::sleep_for(1ms); }

 private:
  ItemContext& ctx_;
  const std::atomic<bool>& arrived_;
};

// A worker asks for its next item while the pictures of the ones before are
// still coming, but holds no more than kOpenItemsPerWorker: with every
// picture held, five workers open that many items each and claim no more.
// Each item is finished once, by the worker that claimed it, after that
// worker claimed its next one.
TEST_F(GenerationRunTest, AWorkerGoesOnWhileItsItemsPicturesComeAndHoldsItsLimitAtMost) {
  constexpr int kHeld = kRunWorkers * static_cast<int>(kOpenItemsPerWorker);
  constexpr int kRows = kHeld + 3;
  FakeHost host;
  host.rows = Rows(kRows);
  std::atomic<bool> arrived{false};
  std::atomic<int> started{0};
  GenerationRun run(host, {}, GenerationRun::ItemStart([&](ItemContext& ctx) {
                      ++started;
                      return std::make_unique<HeldItem>(ctx, arrived);
                    }));
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return started == kHeld; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(started, kHeld);
  EXPECT_EQ(host.LinesWith("下载完成"), 0u);
  arrived = true;
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());
  EXPECT_EQ(started, kRows);
  EXPECT_EQ(host.totals.successes, kRows);
  EXPECT_TRUE(host.rows.empty());

  // Per worker: its claims and finishes in log order.
  std::map<std::string, std::vector<std::string>> byWorker;
  for (const std::string& line : host.log) {
    const std::size_t at = line.find("线程：");
    const std::size_t row = line.find("第：");
    if (at == std::string::npos || row == std::string::npos) continue;
    const bool finished = line.find("下载完成！\r\n") != std::string::npos;
    if (!finished && line.find("开始下载") == std::string::npos) continue;
    const std::string item = line.substr(row, line.find(' ', row) - row);
    byWorker[line.substr(at, line.find(' ', at) - at)].push_back((finished ? "F " : "C ") + item);
  }
  int overlapped = 0;
  std::size_t finishes = 0;
  for (const auto& [worker, events] : byWorker) {
    std::set<std::string> claimed;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const std::string item = events[i].substr(2);
      if (events[i][0] == 'C') {
        claimed.insert(item);
        continue;
      }
      ++finishes;
      EXPECT_EQ(claimed.count(item), 1u) << worker << " finished " << item << " it did not claim";
      if (i > 0 && events[i - 1][0] == 'C' && events[i - 1].substr(2) != item) ++overlapped;
    }
  }
  EXPECT_EQ(finishes, static_cast<std::size_t>(kRows));
  EXPECT_GE(overlapped, 5) << "each worker claimed its second item before its first was done";
}

// A stop while items wait for their pictures: none of them is journaled, so
// the next run of the package fetches every one of them again, and takes
// only the items finished before the stop from the journal.
TEST_F(GenerationRunTest, AStopWithOpenItemsJournalsNoneOfThemAndLosesNothing) {
  FakeHost host;
  host.rows = Rows(12);
  std::atomic<bool> arrived{false};
  const std::atomic<bool> atOnce{true};
  std::atomic<bool> secondRun{false};
  std::atomic<int> started{0}, fetched{0};
  GenerationRun run(host, {}, GenerationRun::ItemStart([&](ItemContext& ctx) {
                      if (secondRun) {
                        ++fetched;
                        return std::make_unique<HeldItem>(ctx, atOnce);
                      }
                      // The first two finish at once; the other ten stay open.
                      return std::make_unique<HeldItem>(ctx, ++started <= 2 ? atOnce : arrived);
                    }));
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return started == 12 && host.LinesWith("下载完成！\r\n") == 2u; }));
  run.StopRun();
  arrived = true;  // answers that come after the stop change nothing
  ASSERT_TRUE(run.WaitForWorkers());
  EXPECT_EQ(host.LinesWith("下载完成！\r\n"), 2u);
  EXPECT_EQ(host.Locked([&] { return host.rows.size(); }), 12u);

  secondRun = true;
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());
  EXPECT_EQ(fetched, 10);
  EXPECT_EQ(host.LinesWith("上次已完成，不再重新下载"), 2u);
  EXPECT_EQ(host.totals.successes, 12);
  EXPECT_TRUE(host.rows.empty());
}

}  // namespace
}  // namespace plexomar
