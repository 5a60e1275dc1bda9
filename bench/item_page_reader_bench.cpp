// CPU cost of reading an item page of the current layouts: finding the data
// object, making it strict JSON, parsing it and taking every value the
// pipeline needs. Pages: the two real saved pages as they are, and the 2024
// page grown to 450 KB with a data object of about 430 KB (more page modules
// of the real kind), the size the reader has to manage in 3 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pages/item_page_reader.h"

namespace {

using namespace plexomar;

// The saved pages of the tests' fixtures: below PLEXOMAR_TEST_DATA, else found
// upwards from the program's folder (build/<preset>/bench).
std::filesystem::path SavedPages() {
  if (const char* data = std::getenv("PLEXOMAR_TEST_DATA"))
    return std::filesystem::path(data) / "generate" / "current";
  std::error_code error;
  for (auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
       !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
    const auto candidate = folder / "tests" / "data" / "generate" / "current";
    if (std::filesystem::is_directory(candidate, error)) return candidate;
  }
  return {};
}

std::string ReadPage(const std::string& name) {
  std::ifstream in(SavedPages() / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The 2024 page with copies of one of its own modules (bare numeric keys
// and all) added to result.data until the page holds `bytes`.
std::string GrownContextPage(std::size_t bytes) {
  std::string page = ReadPage("offer-823801520021-context-2024.html");
  const std::string modules = "{\"result\":{\"data\":{";
  const std::size_t at = page.find(modules);
  const std::size_t moduleStart = page.find("\"shippingServices\":{", at);
  const std::size_t moduleEnd = page.find(",\"widgets\":", moduleStart);
  if (at == std::string::npos || moduleStart == std::string::npos || moduleEnd == std::string::npos)
    return page;
  const std::string module = page.substr(moduleStart + 1, moduleEnd - moduleStart - 1);
  std::string extra;
  for (int i = 0; page.size() + extra.size() < bytes; ++i)
    extra += "\"copy" + std::to_string(i) + module + ",";
  page.insert(at + modules.size(), extra);
  return page;
}

void Read(benchmark::State& state, const std::string& page) {
  if (!ReadCurrentItemPage(page).Usable()) {
    state.SkipWithError("the page does not read");
    return;
  }
  for (auto _ : state) {
    ItemPage read = ReadCurrentItemPage(page);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["page_kb"] = static_cast<double>(page.size()) / 1024.0;
}

void BM_ReadContextPage450KB(benchmark::State& state) {
  static const std::string page = GrownContextPage(450 * 1024);
  Read(state, page);
}
BENCHMARK(BM_ReadContextPage450KB)->Unit(benchmark::kMillisecond);

void BM_ReadRealContextPage(benchmark::State& state) {
  static const std::string page = ReadPage("offer-823801520021-context-2024.html");
  Read(state, page);
}
BENCHMARK(BM_ReadRealContextPage)->Unit(benchmark::kMillisecond);

void BM_ReadRealInitDataPage(benchmark::State& state) {
  static const std::string page = ReadPage("offer-775610063728-initdata-2025.html");
  Read(state, page);
}
BENCHMARK(BM_ReadRealInitDataPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
