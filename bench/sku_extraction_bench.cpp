// CPU cost per item of reading category, prices, SKUs and image addresses out
// of a realistic 300 KB item page with a 50-entry SKU map, for both package
// formats; and the requests of these steps for one item over loopback.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/program_folder.h"
#include "fakesite/fake_site.h"
#include "pages/item_page_reader.h"
#include "pages/older_item_page.h"
#include "generate/category_resolution.h"
#include "generate/category_step.h"
#include "generate/item_page_step.h"
#include "generate/main_images_step.h"
#include "pages/sku_extract.h"
#include "generate/sku_step.h"
#include "web/encoding.h"
#include "web/http_client.h"

namespace {

using namespace plexomar;

// An item page shaped like a real one: the description meta with the
// attribute sentence, the config script, price ranges, the SKU block with
// picture values and a 50-entry map in the real field order, eight image
// entries, and filler (scripts, images, Chinese text) up to 300 KB.
std::string ItemPage(const std::string& imageBase) {
  std::string p =
      "<html><head><meta name=\"description\" content=\"阿里巴巴为您提供。这是夏季新款纯棉短袖T恤"
      "的详细页面。品牌:A牌，颜色:红色,蓝色,黑色,白色,灰色，尺码:S,M,L,XL,XXL,3XL,4XL,5XL,6XL,"
      "7XL，材质:棉，产地:中国。我们还为您精选了更多商品。\"></head><body>\n"
      "<script>var iDetailConfig={'catid':'1031919','refPrice':'8.00','unit':'件'};</script>\n"
      "<script>var p={\"priceRange\":[[2, 15.00], [10, 14.00], [100, 12.50]],\"x\":1};</script>\n";
  int i = 0;
  while (p.size() < 150 * 1024) {
    p += "<script>var data" + std::to_string(i) +
         " = {\"price\":\"12.50\",\"saleCount\":" + std::to_string(i * 7) +
         "};</script>\n<img src=\"https://img.example.com/f" + std::to_string(i) +
         ".jpg\"><p>这是一段描述文字，用来模拟页面上的大量中文内容。" + std::string(200, 'x') +
         "</p>\n";
    ++i;
  }
  const char* colours[] = {"红色", "蓝色", "黑色", "白色", "灰色"};
  const char* sizes[] = {"S", "M", "L", "XL", "XXL", "3XL", "4XL", "5XL", "6XL", "7XL"};
  std::string values;
  for (int c = 0; c < 5; ++c) {
    if (c) values += ',';
    values += "{\"imageUrl\":\"" + imageBase + "/img/sku" + std::to_string(c) +
              ".jpg\",\"name\":\"" + colours[c] + "\"}";
  }
  std::string map;
  int n = 0;
  for (int c = 0; c < 5; ++c) {
    for (int s = 0; s < 10; ++s, ++n) {
      if (n) map += ',';
      map += std::string("\"") + colours[c] + "&gt;" + sizes[s] + "\":{\"specId\":\"a" +
             std::to_string(n) +
             "\",\"skuStorageInfos\":[{\"storageEntityType\":\"normal\","
             "\"canBookCount\":999}],\"price\":\"19.00\",\"saleCount\":" +
             std::to_string(n) + ",\"discountPrice\":\"1" + std::to_string(n) +
             ".00\",\"canBookCount\":" + std::to_string(100 + n) +
             ",\"retailPrice\":\"29.00\",\"skuId\":" + std::to_string(3000 + n) + "}";
    }
  }
  p += "<script>var iDetailData={\"sku\":{\"skuProps\":[{\"value\":[" + values +
       "],\"prop\":\"颜色\"},{\"prop\":\"尺码\",\"value\":[{\"name\":\"S\"}]}],\"price\":\"19.00\","
       "\"skuMap\":{" +
       map + "},\"end\":1}};</script>\n<ul>\n";
  for (int j = 0; j < 8; ++j) {
    p += "<li data-imgs='{\"preview\":\"" + imageBase + "/img/m" + std::to_string(j) +
         "_60.jpg\",\"original\":\"" + imageBase + "/img/m" + std::to_string(j) +
         ".jpg\"}'></li>\n";
  }
  p += "</ul>\n";
  while (p.size() < 300 * 1024) {
    p += "<div class=\"desc\"><p>这是一段描述文字，用来模拟页面上的大量中文内容。" +
         std::string(300, 'y') + "</p></div>\n";
  }
  return p + "</body></html>\n";
}

const std::string& Page() {
  static const std::string page = ItemPage("https://img.example.com");
  return page;
}

// An offer-publish page: one attribute object per line of the category's form.
const std::string& PublishPage() {
  static const std::string page = [] {
    std::string p = "<html><body><input value=\"[";
    const char* names[] = {"品牌", "颜色", "尺码", "材质", "产地"};
    for (int i = 0; i < 60; ++i) {
      if (i) p += ',';
      const std::string name = i < 5 ? names[i] : "属性" + std::to_string(i);
      p += "{&quot;childrenFids&quot;:[],&quot;fid&quot;:" + std::to_string(1000 + i) +
           ",&quot;name&quot;:&quot;" + name +
           "&quot;,&quot;values&quot;:[{&quot;name&quot;:"
           "&quot;值&quot;,&quot;vid&quot;:" +
           std::to_string(i) + "}]}";
    }
    p += "]\">\n";
    while (p.size() < 100 * 1024) p += "<p>" + std::string(500, 'z') + "</p>\n";
    return p + "</body></html>\n";
  }();
  return page;
}

void BM_TaobaoExtraction(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadCatid(page));
    const std::vector<SkuMapEntry> entries = ReadSkuMap(page);
    const SkuText sku = BuildSkuText(page);
    benchmark::DoNotOptimize(entries.data());
    benchmark::DoNotOptimize(sku.text.data());
    benchmark::DoNotOptimize(ReadSalesPictures(page).data());
    benchmark::DoNotOptimize(OlderMainImages(page).data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_TaobaoExtraction)->Unit(benchmark::kMillisecond);

// The whole older page read into the model once, as the page step does for
// either package: every marker, whichever package asks for it.
void BM_OlderPageModel(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(ReadItemPage(page).skus.data());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_OlderPageModel)->Unit(benchmark::kMillisecond);

void BM_BusinessExtraction(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) {
    PublishForm publish;
    publish.page = ReadPublishPage(PublishPage());
    std::vector<AttributePair> features =
        BuildAttributePairs(page, publish, [](const std::string&) { return std::string(); });
    const PriceRanges ranges = ReadPriceRanges(page);
    features.push_back({"4341", ranges.text});
    benchmark::DoNotOptimize(BuildSkuArray(page, features).data());
    benchmark::DoNotOptimize(BuildSkuPics(page, publish).data());
    benchmark::DoNotOptimize(OlderMainImages(page).data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_BusinessExtraction)->Unit(benchmark::kMillisecond);

// A SKU map of N two-value entries (100 colours by N/100 sizes) read for the
// Business Assistant package: the time must grow with N, not with N squared
// (goal: 100,000 entries within 2 s).
void BM_LargeSkuMapArray(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string map;
  for (int i = 0; i < n; ++i) {
    if (i) map += ',';
    map += "\"色" + std::to_string(i % 100) + "&gt;码" + std::to_string(i / 100) +
           "\":{\"canBookCount\":" + std::to_string(i) + ",\"price\":\"1.00\"}";
  }
  const std::string page = "<script>var d={\"skuMap\":{" + map + "}},\"end\":1};</script>";
  const std::vector<AttributePair> features = {{"3216", "色1"}, {"450", "码1"}};
  for (auto _ : state) benchmark::DoNotOptimize(BuildSkuArray(page, features).data());
  state.SetComplexityN(n);
}
BENCHMARK(BM_LargeSkuMapArray)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Pieces of the above, to see where the time goes.
void BM_Piece(benchmark::State& state) {
  const std::string& page = Page();
  const std::string publishPage = PublishPage();
  PublishForm publish;
  publish.page = ReadPublishPage(publishPage);
  const std::vector<AttributePair> features = {{"4341", ReadPriceRanges(page).text}};
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        benchmark::DoNotOptimize(BuildSkuText(page).text.data());
        break;
      case 1:
        benchmark::DoNotOptimize(ReadSalesPictures(page).data());
        break;
      case 2:
        benchmark::DoNotOptimize(ReadPriceRanges(page).text.data());
        break;
      case 3:
        benchmark::DoNotOptimize(BuildSkuArray(page, features).data());
        break;
      case 4:
        benchmark::DoNotOptimize(BuildSkuPics(page, publish).data());
        break;
      default: {
        PublishForm copy;
        copy.page = ReadPublishPage(publishPage);
        benchmark::DoNotOptimize(
            BuildAttributePairs(page, copy, [](const std::string&) { return std::string(); }));
      }
    }
  }
}
BENCHMARK(BM_Piece)
    ->ArgName("0text5_1pics5_2ranges4_3array4_4pics4_5pairs4")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond);

// The steps of one Taobao item over loopback, the page already read: the
// category search, five SKU pictures and five main images of 20 KB each (11
// requests). CPU is this (worker) thread's; wall time is the loopback bound.
void BM_ItemStepsLoopback(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / "plexomar-sku-bench";
  fs::create_directories(home / "pkg");
  SetProgramFolder(home);
  fakesite::FakeSite site;
  site.Get("/auction/json/get_category.htm", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content("{\"result\":[{\"sid\":\"50000671\"}]}", "application/json");
  });
  const std::string image = "\xFF\xD8\xFF\xE0" + std::string(20 * 1024, 'j');
  site.Get("/img/.*", [&image](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(image, "image/jpeg");
  });
  site.Start();
  const std::string page = ItemPage(site.BaseUrl());
  InstallSettings install;
  install.categorySearch = site.BaseUrl();
  for (auto _ : state) {
    ItemContext ctx;
    ctx.itemId = "601";
    ctx.row = ctx.total = ctx.thread = 1;
    ctx.imageFolder = home / "pkg";
    ctx.install = &install;
    ctx.page = ReadItemPage(page);
    ctx.record.title = ItemTitle(page);
    ResolveCategory(ctx);
    ReadPricesAndSkus(ctx);
    StoreMainImages(ctx);
    benchmark::DoNotOptimize(ctx.record.picture.data());
  }
  site.Stop();
  fs::remove_all(home);
}
BENCHMARK(BM_ItemStepsLoopback)->Unit(benchmark::kMillisecond);

// One 20 KB image over loopback through each of the two download routines
// the steps use: the floor under the per-image wall time above.
void BM_LoopbackImage(benchmark::State& state) {
  fakesite::FakeSite site;
  const std::string image = "\xFF\xD8\xFF\xE0" + std::string(20 * 1024, 'j');
  site.Get("/img/.*", [&image](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(image, "image/jpeg");
  });
  site.Start();
  const std::string url = site.Url("/img/a.jpg");
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(Fetch(PlainRequest(url)).body.size());
    } else {
      benchmark::DoNotOptimize(Fetch(PageRequest(url)).body.size());
    }
  }
  site.Stop();
}
BENCHMARK(BM_LoopbackImage)
    ->ArgName("0Plain_1Page")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
