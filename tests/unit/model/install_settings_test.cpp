/*
 * Checks how an ini file becomes an InstallSettings value. Most checks write a small file into a
 * temporary folder, load it and compare the fields with expected values or with a
 * default-constructed object. Together they fix the rule that a missing file, a blank value or an
 * unusable number falls back to the default instead of failing. The last test loads without a
 * path, which depends on the program folder set beforehand, a state shared by the whole process.
 */
#include "model/install_settings.h"

#include <gtest/gtest.h>

#include "model/program_folder.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

TEST(InstallSettings, MissingFileKeepsTheMarketplaceAddresses) {
  test::TempDir dir;
  // Not even the parent folder exists, and the load must still return usable settings without
  // creating or reporting anything the caller has to handle.
  auto settings = LoadInstallSettings(dir.path() / "nowhere" / "install.ini");
  InstallSettings defaults;
  EXPECT_EQ(settings.itemDetail, defaults.itemDetail);
  // Literal values pin the defaults themselves; comparing only with a default-constructed object
  // would not notice if a default changed.
  EXPECT_EQ(settings.securityCheck, "sec.1688.com");
  EXPECT_EQ(settings.loaderPassMs, 1000);
  EXPECT_TRUE(settings.proxy.empty());
}

TEST(InstallSettings, ReadsEveryKeyAndKeepsDefaultsForTheRest) {
  test::TempDir dir;
  auto file = dir.path() / "install.ini";
  // The file mixes styles on purpose: a comment line, blanks around the equals sign, and section
  // and key names in differing case, such as [Hosts] beside [pages] and TMALL_DETAIL beside
  // spu_level. All must be read alike.
  test::WriteFileBytes(file,
                       "; fake marketplace\r\n"
                       "[Hosts]\r\n"
                       "item_detail = http://127.0.0.1:9000/\r\n"
                       "TMALL_DETAIL=http://127.0.0.1:9001\r\n"
                       "category_search=http://127.0.0.1:9002\r\n"
                       "offer_publish=http://127.0.0.1:9003\r\n"
                       "spu_level=http://127.0.0.1:9004\r\n"
                       "open_props=http://127.0.0.1:9005\r\n"
                       "maker_data=http://127.0.0.1:9006\r\n"
                       "maker_data_key=k3y\r\n"
                       "category_service=http://127.0.0.1:9007\r\n"
                       "security_check=127.0.0.1\r\n"
                       "[pages]\r\n"
                       "sign_in=http://127.0.0.1:9000/login\r\n"
                       "start=http://127.0.0.1:9000/start\r\n"
                       "help=http://127.0.0.1:9000/help\r\n"
                       "shop_example=http://127.0.0.1:9000/shop\r\n"
                       "[publish]\r\n"
                       "cookie_text=" +
                           Utf8ToGbk("名=值") +
                           "\r\n"
                           "form_token=tok\r\n"
                           "[loader]\r\n"
                           "pass_ms=250\r\n"
                           "[network]\r\n"
                           "proxy=127.0.0.1:3128\r\n"
                           "pictures_in_flight=3\r\n");
  auto s = LoadInstallSettings(file);
  EXPECT_EQ(s.itemDetail, "http://127.0.0.1:9000");  // trailing slash dropped
  EXPECT_EQ(s.tmallDetail, "http://127.0.0.1:9001");
  EXPECT_EQ(s.categorySearch, "http://127.0.0.1:9002");
  EXPECT_EQ(s.offerPublish, "http://127.0.0.1:9003");
  EXPECT_EQ(s.spuLevel, "http://127.0.0.1:9004");
  EXPECT_EQ(s.openProps, "http://127.0.0.1:9005");
  EXPECT_EQ(s.makerData, "http://127.0.0.1:9006");
  EXPECT_EQ(s.makerDataKey, "k3y");
  EXPECT_EQ(s.categoryService, "http://127.0.0.1:9007");
  EXPECT_EQ(s.securityCheck, "127.0.0.1");
  EXPECT_EQ(s.signIn, "http://127.0.0.1:9000/login");
  EXPECT_EQ(s.startPage, "http://127.0.0.1:9000/start");
  EXPECT_EQ(s.helpPage, "http://127.0.0.1:9000/help");
  EXPECT_EQ(s.shopExample, "http://127.0.0.1:9000/shop");
  EXPECT_EQ(s.publishCookieText, "名=值");  // GBK on disk
  EXPECT_EQ(s.publishFormToken, "tok");
  EXPECT_EQ(s.loaderPassMs, 250);
  EXPECT_EQ(s.proxy, "127.0.0.1:3128");
  EXPECT_EQ(s.picturesInFlight, 3);

  // Overwrites the first file, this time with bare line feeds and the cookie text in UTF-8. The
  // same key was GBK before, so the loader has to tell the encodings apart from the bytes.
  test::WriteFileBytes(
      file, "[hosts]\nitem_detail=\n[loader]\npass_ms=abc\n[publish]\ncookie_text=\xE5\x90\x8D\n");
  auto partial = LoadInstallSettings(file);
  // The address from the earlier load must not survive here: each load starts from the defaults.
  EXPECT_EQ(partial.itemDetail, InstallSettings{}.itemDetail);  // blank counts as missing
  EXPECT_EQ(partial.loaderPassMs, 1000);
  EXPECT_EQ(partial.publishCookieText, "名");  // UTF-8 on disk

  // Pictures in flight: a count from 1 up, capped; anything else keeps 8.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, int>>{
           {"1", 1}, {"0", 8}, {"-2", 8}, {"x", 8}, {"4 ", 4}, {"1000", 32}}) {
    // Out-of-range counts are not treated alike: 1000 is lowered to the cap of 32, but 0 and -2 go
    // to 8 rather than up to 1. The blank after "4 " does no harm.
    test::WriteFileBytes(file, "[network]\npictures_in_flight=" + text + "\n");
    EXPECT_EQ(LoadInstallSettings(file).picturesInFlight, expected) << text;
  }
}

TEST(InstallSettings, RequestLimitsInSecondsAndMegabytes) {
  test::TempDir dir;
  auto file = dir.path() / "install.ini";
  test::WriteFileBytes(file,
                       "[limits]\r\nlow_speed_bytes=512\r\nlow_speed_seconds=20\r\n"
                       "page_seconds=30\r\npicture_mb=8\r\nproperty_list_seconds=120\r\n"
                       "category_service_mb=16\r\ndescription_mb=0\r\ndescription_seconds=x\r\n");
  const RequestLimits limits = LoadInstallSettings(file).limits;
  const RequestLimits defaults;
  EXPECT_EQ(limits.lowSpeedBytes, 512);
  EXPECT_EQ(limits.lowSpeedSeconds, 20);
  // The file gives seconds and the field holds milliseconds, so 30 becomes 30000.
  EXPECT_EQ(limits.page.totalMs, 30000);
  // Time and size are set independently: page_seconds alone leaves the size limit at its default.
  EXPECT_EQ(limits.page.maxBytes, defaults.page.maxBytes);
  // Megabytes are binary here: 8 << 20 is 8,388,608 bytes.
  EXPECT_EQ(limits.picture.maxBytes, std::size_t{8} << 20);
  EXPECT_EQ(limits.propertyList.totalMs, 120000);
  EXPECT_EQ(limits.categoryServiceBytes, std::size_t{16} << 20);
  // Zero or no number keeps the default: a limit is never switched off by a typo.
  EXPECT_EQ(limits.description.maxBytes, defaults.description.maxBytes);
  EXPECT_EQ(limits.description.totalMs, defaults.description.totalMs);
  // The defaults: a minute or so per request, 32 MB answers, 64 MB property lists.
  EXPECT_EQ(defaults.lowSpeedBytes, 1024);
  // Written out as numbers because the checks above use the defaults as their yardstick and would
  // follow any change to them.
  EXPECT_EQ(defaults.lowSpeedSeconds, 15);
  EXPECT_EQ(defaults.picture.totalMs, 60000);
  EXPECT_EQ(defaults.propertyList.maxBytes, std::size_t{64} << 20);
}

TEST(InstallSettings, ProgramFolderChoosesTheFile) {
  test::TempDir dir;
  auto home = dir.path() / "home";
  std::filesystem::create_directories(home / "options");
  test::WriteFileBytes(home / "options" / "install.ini", "[network]\nproxy=127.0.0.1:1\n");
  SetProgramFolder(home);
  // Without a path, the loader looks for options/install.ini under the program folder.
  EXPECT_EQ(LoadInstallSettings().proxy, "127.0.0.1:1");
  // The folder outlives this test, so it is cleared; otherwise a later load without a path would
  // still look in this test's folder. A failed EXPECT_EQ above does not end the test, so this line
  // still runs.
  SetProgramFolder({});
}

}  // namespace
}  // namespace plexomar
