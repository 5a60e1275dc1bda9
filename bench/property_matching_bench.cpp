// Property matching of one item: 40 attribute pairs against a category
// property list of about 1 MB, and what the category cache saves (the second
// item of a category reads the cache file instead of asking the service).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakesite/fake_site.h"
#include "generate/category_props.h"
#include "generate/property_matcher.h"
#include "web/http_client.h"

namespace {

using namespace plexomar;

// A list shaped like the service's: property objects, then value objects, in
// the service's key order. Property 0 is the colour sales property, 1 the size.
const std::string& BigList() {
  static const std::string list = [] {
    const int kProps = 60;
    std::string props, values;
    for (int p = 0; p < kProps; ++p) {
      const std::string pid = p == 0 ? "1627207" : p == 1 ? "20509" : std::to_string(100000 + p);
      const bool sale = p < 2;
      if (!props.empty()) props += ',';
      props += std::string("{\"is_color_prop\":") + (p == 0 ? "true" : "false") +
               ",\"is_enum_prop\":true,\"is_input_prop\":true,\"is_item_prop\":" +
               (sale ? "false" : "true") +
               ",\"is_key_prop\":false,\"is_sale_prop\":" + (sale ? "true" : "false") +
               ",\"multi\":true,\"must\":false,\"name\":\"属性" + std::to_string(p) +
               "\",\"parent_pid\":0,\"parent_vid\":0,\"pid\":" + pid +
               ",\"sort_order\":1,\"status\":\"normal\"}";
    }
    for (int v = 0; values.size() < 1000 * 1000; ++v) {
      const int p = v % kProps;
      const std::string pid = p == 0 ? "1627207" : p == 1 ? "20509" : std::to_string(100000 + p);
      if (!values.empty()) values += ',';
      values +=
          "{\"cid\":50000671,\"name\":\"值" + std::to_string(v) + "\",\"name_alias\":\"值" +
          std::to_string(v) + "\",\"pid\":" + pid + ",\"prop_name\":\"属性" + std::to_string(p) +
          "\",\"sort_order\":0,\"status\":\"normal\",\"vid\":" + std::to_string(3000000 + v) + "}";
    }
    return "{\"props\":{\"itemprops_get_response\":{\"item_props\":{\"item_prop\":[" + props +
           "]}}},\"propvalues\":{\"itempropvalues_get_response\":{\"prop_values\":{\"prop_value\":"
           "[" +
           values + "]}}}}";
  }();
  return list;
}

// 40 pairs: 20 standard values (spread through the list), 4 colour and 4 size
// values of which half are custom, 6 free texts under known properties and 6
// properties the list does not hold.
std::string FortyPairs() {
  std::string text;
  for (int i = 0; i < 20; ++i) {
    const int v = 2 + i * 431;  // never property 0 or 1
    text += "属性" + std::to_string(v % 60) + ":值" + std::to_string(v) + ";";
  }
  for (int i = 0; i < 2; ++i)
    text += "属性0:值" + std::to_string(i * 60) + ";属性0:花" + std::to_string(i) + ";";
  for (int i = 0; i < 2; ++i)
    text += "属性1:值" + std::to_string(1 + i * 60) + ";属性1:码" + std::to_string(i) + ";";
  for (int i = 0; i < 6; ++i)
    text += "属性" + std::to_string(10 + i) + ":自由文字" + std::to_string(i) + ";";
  for (int i = 0; i < 6; ++i) text += "未知" + std::to_string(i) + ":随便;";
  return text;
}

void BM_MatchFortyPairs(benchmark::State& state) {
  const std::string& list = BigList();
  const std::string pairs = FortyPairs();
  const std::string sku = "9.80:5::值1;值0;9.50:20::码0;花0;9.90:3::值61;值60;8.00:1::码1;花1;";
  // As in a run, the list is read once, with the list, for every item of
  // the category.
  const PropertyCatalogue catalogue(list);
  const MatchOptions options;
  for (auto _ : state) {
    PropertyMatch m = MatchProperties(pairs, catalogue, sku, "a:2:0:值0|;b:2:0:花0|;", options);
    benchmark::DoNotOptimize(m);
  }
  state.counters["list_bytes"] = static_cast<double>(list.size());
}
BENCHMARK(BM_MatchFortyPairs)->Unit(benchmark::kMillisecond);

// The category's list from the fake service (stale cache) against the cache
// file of the second item (fresh cache, no request).
void BM_LoadCategoryProps(benchmark::State& state) {
  const bool cached = state.range(0) == 1;
  fakesite::FakeSite site;
  site.Get("/apitools/ajax_props.do", [](const fakesite::Request&, fakesite::Response& res) {
    // Not a JSON type: the fake server would brotli-compress a JSON answer at
    // top quality, seconds per megabyte, which is no cost of ours.
    res.set_content(BigList(), "application/octet-stream");
  });
  site.Start();
  const auto folder = std::filesystem::temp_directory_path() / "plexomar_props_bench";
  std::filesystem::create_directories(folder);
  CategoryPropsSources sources;
  sources.optionsFolder = folder;
  sources.openProps = site.BaseUrl();
  sources.fetch = [](const std::string& url) { return Fetch(TimedRequest(url)).body; };
  const auto cache = folder / "50000671.txt";
  if (cached) LoadCategoryProps("50000671", "1", sources);  // the first item of the category
  site.ClearRequests();
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      std::filesystem::remove(cache);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(LoadCategoryProps("50000671", "1", sources)->text);
  }
  state.counters["requests"] = benchmark::Counter(static_cast<double>(site.RequestCount()),
                                                  benchmark::Counter::kAvgIterations);
  site.Stop();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadCategoryProps)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"cached"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
