// plexomar-cli generate as a user runs it, against the fake marketplace:
// a run interrupted mid-item (Ctrl-C through the program's own handler, or a
// kill) is continued by the same command and gives the package an
// uninterrupted run gives, without fetching the finished items again; a list
// file that cannot be rewritten is left whole; --out never replaces a file
// unasked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"
#include "generate/run_journal.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Child {
  pid_t pid = -1;
  fs::path out;
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Starts the CLI with its output in a file; fileSizeLimit stands in for a
// full disk (writes beyond it fail).
Child StartCli(const std::vector<std::string>& args, const fs::path& out,
               rlim_t fileSizeLimit = RLIM_INFINITY) {
  Child child;
  child.out = out;
  child.pid = fork();
  if (child.pid == 0) {
    FILE* f = std::fopen(out.c_str(), "wb");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    if (fileSizeLimit != RLIM_INFINITY) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    std::string cli = PLEXOMAR_CLI_PATH;
    argv.push_back(cli.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(cli.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The record lines of a CSV package, sorted (workers finish in any order).
std::vector<std::string> Records(const fs::path& package) {
  const std::string text = GbkToUtf8(test::ReadFileBytes(package));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (int header = 0; header < 3; ++header) start = text.find("\r\n", start) + 2;
  // Records may hold line breaks inside quotes; each ends with the last field's quote.
  for (std::size_t end; (end = text.find("\"\r\n", start)) != std::string::npos; start = end + 3)
    lines.push_back(text.substr(start, end + 1 - start));
  std::sort(lines.begin(), lines.end());
  return lines;
}

class CliResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = std::make_unique<fakesite::FakeSite>(test::TestDataDir() / "generate");
    ASSERT_TRUE(site_->Start());
    const std::string base = site_->BaseUrl();
    fs::create_directories(home_.path() / "options");
    std::string ini = "[hosts]\r\n";
    for (const char* key : {"item_detail", "tmall_detail", "category_search", "offer_publish",
                            "spu_level", "open_props"})
      ini += std::string(key) + "=" + base + "\r\n";
    ini += "security_check=127.0.0.1\r\n";
    test::WriteFileBytes(home_.path() / "options" / "install.ini", ini);
  }
  void TearDown() override { site_->Stop(); }

  fs::path WriteList(const std::string& name, const std::string& extra = "") {
    const fs::path list = home_.path() / name;
    test::WriteFileBytes(list, "a||1001||||u\r\nb||1002||||u\r\nc||1005||||u\r\n" + extra);
    return list;
  }
  std::vector<std::string> Args(const fs::path& list, const fs::path& package) {
    return {"generate", "--home", home_.str(), "--list",        list.string(),
            "--format", "5",      "--out",     package.string()};
  }
  std::size_t PageRequests(const std::string& id) {
    std::size_t n = 0;
    for (const auto& r : site_->Requests()) n += r.path == "/offer/" + id + ".html";
    return n;
  }

  // Item 1005 hangs; once 1001 and 1002 are done the run is interrupted with
  // the signal: the journal holds them, the list is untouched.
  void Interrupt(const fs::path& list, const fs::path& package, int signal) {
    fakesite::Knobs hang;
    hang.hang = true;
    site_->SetPathKnobs("/offer/1005.html", hang);
    Child first = StartCli(Args(list, package), home_.path() / (package.stem().string() + ".log"));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (Count(test::ReadFileBytes(first.out), "个宝贝 下载完成！") < 2 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(site_->WaitForRequests(1, 1s));
    kill(first.pid, signal);
    const int code = first.Wait();
    EXPECT_EQ(code, signal == SIGINT ? 130 : 128 + SIGKILL) << test::ReadFileBytes(first.out);
    EXPECT_FALSE(fs::exists(package));
    EXPECT_TRUE(fs::exists(RunJournal::PathFor(package.string())));
    EXPECT_EQ(test::ReadFileBytes(list), "a||1001||||u\r\nb||1002||||u\r\nc||1005||||u\r\n");
    site_->ClearKnobs();
    site_->ClearRequests();
  }

  // ... then continued without the hang.
  void InterruptAndContinue(int signal) {
    const fs::path list = WriteList("list.txt");
    const fs::path package = home_.path() / "out" / "resumed.csv";
    Interrupt(list, package, signal);
    Child second = StartCli(Args(list, package), home_.path() / "second.log");
    ASSERT_EQ(second.Wait(), 0) << test::ReadFileBytes(second.out);
    EXPECT_NE(test::ReadFileBytes(second.out).find("2 个宝贝已完成"), std::string::npos);
    EXPECT_EQ(PageRequests("1001"), 0u);
    EXPECT_EQ(PageRequests("1002"), 0u);
    EXPECT_EQ(PageRequests("1005"), 1u);
    EXPECT_FALSE(fs::exists(RunJournal::PathFor(package.string())));
    EXPECT_EQ(test::ReadFileBytes(list), "");

    const fs::path whole = home_.path() / "out" / "whole.csv";
    Child third = StartCli(Args(WriteList("whole.txt"), whole), home_.path() / "third.log");
    ASSERT_EQ(third.Wait(), 0) << test::ReadFileBytes(third.out);
    EXPECT_EQ(Records(package).size(), 3u);
    EXPECT_EQ(Records(package), Records(whole));
  }

  std::unique_ptr<fakesite::FakeSite> site_;
  test::TempDir home_;
};

TEST_F(CliResumeTest, CtrlCThenContinue) { InterruptAndContinue(SIGINT); }

TEST_F(CliResumeTest, KillThenContinue) { InterruptAndContinue(SIGKILL); }

// The settings changed between the interrupted run and its continuation: by
// default the package is finished under the settings it was begun with (the
// user hears which differ); --fresh starts over under the new ones.
TEST_F(CliResumeTest, ContinuesUnderTheSettingsThePackageWasBegunWith) {
  const auto prefix = [this](const std::string& text) {
    test::WriteFileBytes(home_.path() / "options" / "options.ini",
                         Utf8ToGbk("[RULES]\r\ntitle_prefix=" + text + "\r\n"));
  };
  const auto titles = [](const fs::path& package) {
    std::set<std::string> starts;
    for (const auto& record : Records(package)) starts.insert(record.substr(0, 4));
    return starts;
  };
  for (const bool fresh : {false, true}) {
    const fs::path list = WriteList(fresh ? "fresh.txt" : "kept.txt");
    const fs::path package = home_.path() / "out" / (fresh ? "fresh.csv" : "kept.csv");
    prefix("甲");
    Interrupt(list, package, SIGINT);
    prefix("乙");
    std::vector<std::string> args = Args(list, package);
    if (fresh) args.push_back("--fresh");
    Child second = StartCli(args, home_.path() / (package.stem().string() + ".again.log"));
    ASSERT_EQ(second.Wait(), 0) << test::ReadFileBytes(second.out);
    const std::string log = test::ReadFileBytes(second.out);
    EXPECT_EQ(log.find("other settings (规则)") != std::string::npos, !fresh) << log;
    EXPECT_EQ(PageRequests("1001"), fresh ? 1u : 0u);
    EXPECT_EQ(titles(package), std::set<std::string>{fresh ? "\"乙" : "\"甲"}) << log;
  }
}

// The package goes out, the list cannot be rewritten: exit 5, the list is
// byte for byte the old one (lines that are no row included), and the
// journal is kept until a later run has rewritten it.
TEST_F(CliResumeTest, ListThatCannotBeRewrittenStaysWhole) {
  std::string junk;
  for (int i = 0; i < 200; ++i) junk += std::string(500, 'j') + "\r\n";
  const fs::path list = WriteList("big.txt", junk);
  const std::string before = test::ReadFileBytes(list);
  const fs::path package = home_.path() / "out" / "small.csv";
  Child run = StartCli(Args(list, package), home_.path() / "small.log", 64 * 1024);
  const int code = run.Wait();
  const std::string log = test::ReadFileBytes(run.out);
  EXPECT_EQ(code, 5) << log;
  EXPECT_NE(log.find("200 lines of the list file are no item row"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(package));
  EXPECT_EQ(test::ReadFileBytes(list), before);

  // The journal outlives a list that could not be rewritten: the same run
  // again takes the items from it (those the full disk let it record) and
  // empties the list.
  EXPECT_TRUE(fs::exists(RunJournal::PathFor(package.string())));
  site_->ClearRequests();
  std::vector<std::string> args = Args(list, package);
  args.push_back("--force");
  Child again = StartCli(args, home_.path() / "again.log");
  EXPECT_EQ(again.Wait(), 0) << test::ReadFileBytes(again.out);
  EXPECT_NE(test::ReadFileBytes(again.out).find("个宝贝已完成，不再重新下载"), std::string::npos);
  EXPECT_LT(PageRequests("1001") + PageRequests("1002") + PageRequests("1005"), 3u);
  EXPECT_EQ(Records(package).size(), 3u);
  EXPECT_FALSE(fs::exists(RunJournal::PathFor(package.string())));
  EXPECT_EQ(test::ReadFileBytes(list), junk);
}

TEST_F(CliResumeTest, OutNamingAnExistingFileNeedsForce) {
  const fs::path package = home_.path() / "taken.csv";
  test::WriteFileBytes(package, "mine");
  const fs::path list = WriteList("list.txt");
  Child refused = StartCli(Args(list, package), home_.path() / "refused.log");
  EXPECT_EQ(refused.Wait(), 6);
  EXPECT_EQ(test::ReadFileBytes(package), "mine");
  EXPECT_EQ(site_->RequestCount(), 0u);

  std::vector<std::string> args = Args(list, package);
  args.push_back("--force");
  Child forced = StartCli(args, home_.path() / "forced.log");
  EXPECT_EQ(forced.Wait(), 0) << test::ReadFileBytes(forced.out);
  EXPECT_EQ(Records(package).size(), 3u);
}

// Settings files that are not files stop generate at once, naming the file,
// before anything is fetched: no run under defaults the seller never chose.
TEST_F(CliResumeTest, SettingsFilesThatAreNotFilesAreRefused) {
  const fs::path options = home_.path() / "options";
  const fs::path install = options / "install.ini";
  const std::string ini = test::ReadFileBytes(install);
  const std::vector<std::pair<fs::path, std::function<void(const fs::path&)>>> cases = {
      {options / "options.ini", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {install, [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
      {install, [](const fs::path& f) { test::WriteFileBytes(f, std::string(2 << 20, '\n')); }},
  };
  for (const auto& [file, make] : cases) {
    SCOPED_TRACE(file.string());
    fs::remove(file);
    make(file);
    const fs::path list = WriteList("list.txt");
    Child run = StartCli(Args(list, home_.path() / "out" / "x.csv"), home_.path() / "run.log");
    EXPECT_EQ(run.Wait(), 10);
    EXPECT_NE(test::ReadFileBytes(run.out).find(file.string()), std::string::npos)
        << test::ReadFileBytes(run.out);
    EXPECT_EQ(site_->RequestCount(), 0u);
    fs::remove(file);
    test::WriteFileBytes(install, ini);
  }
}

// --out or its image folder as a link: refused with the reason (exit 8),
// --force or not, and nothing is written where the link points.
TEST_F(CliResumeTest, LinkedPackageOrImageFolderIsRefused) {
  const fs::path elsewhere = home_.path() / "elsewhere";
  fs::create_directories(elsewhere / "pictures");
  test::WriteFileBytes(elsewhere / "precious.txt", "mine");
  fs::create_symlink(elsewhere / "precious.txt", home_.path() / "linked.csv");
  fs::create_directory_symlink(elsewhere / "pictures", home_.path() / "pictures");
  const fs::path list = WriteList("list.txt");
  for (const char* out : {"linked.csv", "pictures.csv"}) {
    for (bool force : {false, true}) {
      std::vector<std::string> args = Args(list, home_.path() / out);
      if (force) args.push_back("--force");
      Child run = StartCli(args, home_.path() / "run.log");
      EXPECT_EQ(run.Wait(), 8) << out << force << test::ReadFileBytes(run.out);
      EXPECT_NE(test::ReadFileBytes(run.out).find("符号链接"), std::string::npos);
    }
  }
  EXPECT_EQ(test::ReadFileBytes(elsewhere / "precious.txt"), "mine");
  EXPECT_TRUE(fs::is_empty(elsewhere / "pictures"));
  EXPECT_EQ(site_->RequestCount(), 0u);
}

// Two runs on one --out: the second refuses while the first holds the path
// (its list untouched, nothing fetched for it); once the first is killed the
// kernel lets go of the path and the second runs.
TEST_F(CliResumeTest, OnePackagePathOneRun) {
  const fs::path firstList = WriteList("first.txt");
  const fs::path secondList = home_.path() / "second.txt";
  test::WriteFileBytes(secondList, "d||1002||||u\r\n");
  const fs::path package = home_.path() / "out" / "shared.csv";
  fakesite::Knobs hang;
  hang.hang = true;
  site_->SetPathKnobs("/offer/1005.html", hang);
  Child first = StartCli(Args(firstList, package), home_.path() / "first.log");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (Count(test::ReadFileBytes(first.out), "个宝贝 下载完成！") < 2 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);

  const std::size_t requestsBefore = site_->RequestCount();
  Child refused = StartCli(Args(secondList, package), home_.path() / "refused.log");
  EXPECT_EQ(refused.Wait(), 7) << test::ReadFileBytes(refused.out);
  EXPECT_NE(test::ReadFileBytes(refused.out).find("another run is writing"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(secondList), "d||1002||||u\r\n");
  EXPECT_EQ(site_->RequestCount(), requestsBefore);

  kill(first.pid, SIGKILL);
  first.Wait();
  site_->ClearKnobs();
  Child second = StartCli(Args(secondList, package), home_.path() / "second.log");
  EXPECT_EQ(second.Wait(), 0) << test::ReadFileBytes(second.out);
  EXPECT_EQ(Records(package).size(), 1u) << test::ReadFileBytes(second.out);
  EXPECT_EQ(test::ReadFileBytes(secondList), "");
  EXPECT_EQ(test::ReadFileBytes(firstList), "a||1001||||u\r\nb||1002||||u\r\nc||1005||||u\r\n");
}

// An ordinary item page that loads the slider's script for its sign-in
// dialog and names the check's cookie is copied like any other.
TEST_F(CliResumeTest, SlidersScriptOnAnItemPageIsNoVerification) {
  std::string page = test::ReadFileBytes(test::TestDataDir() / "generate" / "offer" / "1001.html");
  page.insert(page.find("<body"), "<script src=\"//g.alicdn.com/sd/nocaptcha/nc.js\"></script>"
                                  "<script>var x5secdata='';</script>");
  site_->Get("/offer/1001.html", [page](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(page, "text/html; charset=gbk");
  });
  const fs::path list = home_.path() / "one.txt";
  test::WriteFileBytes(list, "d||1001||||u\r\n");
  const fs::path package = home_.path() / "out" / "one.csv";
  Child run = StartCli(Args(list, package), home_.path() / "one.log");
  EXPECT_EQ(run.Wait(), 0) << test::ReadFileBytes(run.out);
  EXPECT_EQ(Records(package).size(), 1u) << test::ReadFileBytes(run.out);
  EXPECT_EQ(test::ReadFileBytes(list), "");
}

// The rewrite after a run takes out the written rows' lines and nothing
// else: rows it did not write come back as their bytes (bad GBK, UTF-8, spaces,
// an odd "|||", their own line ends), rows without an id stay, a linked list
// file stays a link, and temporary files a killed run left are cleared.
TEST_F(CliResumeTest, ListFileRoundTripsByteForByte) {
  const std::string kept = std::string("  x||1004||||u\r\n") + "\x81\xFF||1004||||u\r\n" +
                           "红色||1004||||u\n" + "c|||1004||||u\r\n" + "n||||||u\r\n" + "tail no row";
  const fs::path target = home_.path() / "lists" / "target.txt";
  test::WriteFileBytes(target, "a||1001||||u\r\n" + kept);
  const fs::path list = home_.path() / "list.txt";
  fs::create_symlink(target, list);
  const fs::path package = home_.path() / "out" / "pkg.csv";
  test::WriteFileBytes(home_.path() / "lists" / ".target.txt.Ab12Cd", "half a list");
  test::WriteFileBytes(home_.path() / "out" / ".pkg.csv.Xy34Zw", "half a package");

  Child run = StartCli(Args(list, package), home_.path() / "run.log");
  EXPECT_EQ(run.Wait(), 0) << test::ReadFileBytes(run.out);
  EXPECT_EQ(Records(package).size(), 1u);
  EXPECT_TRUE(fs::is_symlink(list));
  EXPECT_EQ(test::ReadFileBytes(target), kept);
  EXPECT_NE(test::ReadFileBytes(run.out).find("1 rows of the list file have no item id"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(home_.path() / "lists" / ".target.txt.Ab12Cd"));
  EXPECT_FALSE(fs::exists(home_.path() / "out" / ".pkg.csv.Xy34Zw"));
}

// Pictures through the real run: an answer that is no picture is never
// saved or named; an item left without any main picture is not written and
// its row stays; `check` finds a picture the package names but the disk lacks.
TEST(CliPictures, OnlyPicturesOnDiskAreNamedAndCheckFindsTheMissing) {
  fakesite::FakeSite site;
  fakesite::AddDemoShop(site);
  ASSERT_TRUE(site.Start());
  test::TempDir home;
  fs::create_directories(home.path() / "options");
  test::WriteFileBytes(home.path() / "options" / "install.ini",
                       fakesite::DemoInstallIni(site.BaseUrl()));
  const std::vector<std::string> ids = fakesite::DemoOfferIds();
  const auto html = [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content("<html><body>busy</body></html>", "text/html");
  };
  site.Get("/img/ibank/2026/" + ids[0] + "_main\\d\\.jpg", html);
  site.Get("/img/ibank/2026/" + ids[1] + "_main2\\.jpg", html);
  const fs::path list = home.path() / "list.txt";
  const std::string firstRow = "a||" + ids[0] + "||||u\r\n";
  test::WriteFileBytes(list, firstRow + "b||" + ids[1] + "||||u\r\n");
  const fs::path package = home.path() / "out" / "pkg.csv";
  Child run = StartCli({"generate", "--home", home.str(), "--list", list.string(), "--format",
                        "5", "--out", package.string()},
                       home.path() / "run.log");
  const int code = run.Wait();
  const std::string log = test::ReadFileBytes(run.out);
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(test::ReadFileBytes(list), firstRow);
  EXPECT_NE(log.find("未写入，原因：图片无法保存：不是图片"), std::string::npos) << log;
  const std::vector<std::string> records = Records(package);
  ASSERT_EQ(records.size(), 1u);
  const std::regex mainEntry("([0-9a-f]{32}):1:[0-9]+:\\|;");
  std::vector<std::string> mainNames;
  for (std::sregex_iterator it(records[0].begin(), records[0].end(), mainEntry), end; it != end;
       ++it)
    mainNames.push_back((*it)[1].str());
  ASSERT_EQ(mainNames.size(), 4u) << records[0];
  Child check = StartCli({"check", package.string()}, home.path() / "check.log");
  EXPECT_EQ(check.Wait(), 0) << test::ReadFileBytes(check.out);
  fs::remove(home.path() / "out" / "pkg" / (mainNames[0] + ".tbi"));
  Child again = StartCli({"check", package.string()}, home.path() / "again.log");
  EXPECT_EQ(again.Wait(), 1);
  EXPECT_NE(test::ReadFileBytes(again.out).find(".tbi is missing"), std::string::npos);
  site.Stop();
}

// Pictures emptied or replaced between a kill and the continuation are not
// taken as written: their items are fetched again and the package is whole.
TEST(CliPictures, PicturesChangedSinceAKillAreFetchedAgain) {
  fakesite::FakeSite site;
  fakesite::AddDemoShop(site);
  const std::vector<std::string> ids = fakesite::DemoOfferIds();
  fakesite::Knobs hang;
  hang.hang = true;
  site.SetPathKnobs("/offer/" + ids[2] + ".html", hang);
  ASSERT_TRUE(site.Start());
  test::TempDir home;
  fs::create_directories(home.path() / "options");
  test::WriteFileBytes(home.path() / "options" / "install.ini",
                       fakesite::DemoInstallIni(site.BaseUrl()));
  const fs::path list = home.path() / "list.txt";
  test::WriteFileBytes(
      list, "a||" + ids[0] + "||||u\r\nb||" + ids[1] + "||||u\r\nc||" + ids[2] + "||||u\r\n");
  const fs::path package = home.path() / "out" / "pkg.csv";
  const std::vector<std::string> args = {"generate", "--home",      home.str(),
                                         "--list",   list.string(), "--format",
                                         "5",        "--out",       package.string()};
  Child first = StartCli(args, home.path() / "first.log");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (Count(test::ReadFileBytes(first.out), "个宝贝 下载完成！") < 2 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  kill(first.pid, SIGKILL);
  first.Wait();
  int changed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home.path() / "out" / "pkg"))
    if (entry.is_regular_file())
      test::WriteFileBytes(entry.path(), changed++ % 2 ? "" : "<html>error</html>");
  ASSERT_GT(changed, 0);
  site.ClearKnobs();
  site.ClearRequests();
  Child second = StartCli(args, home.path() / "second.log");
  ASSERT_EQ(second.Wait(), 0) << test::ReadFileBytes(second.out);
  std::size_t pages = 0;
  for (const auto& r : site.Requests()) pages += r.path.rfind("/offer/", 0) == 0;
  EXPECT_EQ(pages, 3u) << "the two items of changed pictures are fetched again";
  Child check = StartCli({"check", package.string()}, home.path() / "check.log");
  EXPECT_EQ(check.Wait(), 0) << test::ReadFileBytes(check.out);
  EXPECT_EQ(Records(package).size(), 3u);
  site.Stop();
}

// `add` given an item page that never ends says why it found no item.
TEST_F(CliResumeTest, AddNamesWhyThePageNeverCame) {
  std::string ini = test::ReadFileBytes(home_.path() / "options" / "install.ini");
  ini += "[limits]\r\npage_mb=1\r\n";
  test::WriteFileBytes(home_.path() / "options" / "install.ini", ini);
  fakesite::Knobs endless;
  endless.streamBytes = std::uint64_t{10} << 30;
  site_->SetPathKnobs("/offer/1001.html", endless);
  const fs::path list = home_.path() / "added.txt";
  Child add = StartCli({"add", "--home", home_.str(), "--mode", "item", "--list", list.string(),
                        site_->BaseUrl() + "/offer/1001.html"},
                       home_.path() / "add.log");
  add.Wait();
  const std::string log = test::ReadFileBytes(add.out);
  EXPECT_NE(log.find("详情页请求已放弃：回答过大"), std::string::npos) << log;
}

}  // namespace
}  // namespace plexomar
