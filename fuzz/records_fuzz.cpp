// Record lines built from hostile field texts must always read back as one
// record of the right width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "generate/package_check.h"
#include "generate/package_writer.h"
#include "web/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  plexomar::ItemRecord record;
  std::string* fields[] = {&record.title, &record.cid, &record.location_state,
                           &record.location_city, &record.price, &record.num,
                           &record.description, &record.cateProps, &record.picture,
                           &record.skuProps, &record.foodparame, &record.num_id,
                           &record.productFeatureList, &record.skuArray, &record.priceRanges};
  std::size_t pos = 0;
  for (std::string* field : fields) {
    std::size_t end = input.find('\x01', pos);
    // Fields come from page text, where zero bytes are already spaces.
    *field = plexomar::PageText(
        input.substr(pos, end == std::string::npos ? std::string::npos : end - pos), "text/plain; charset=utf-8");
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  if (record.title.empty()) record.title = "t";
  for (auto format : {plexomar::PackageFormat::TaobaoCsv, plexomar::PackageFormat::BusinessAssistant}) {
    const std::string text = plexomar::RecordLine(record, format);
    const std::string bytes = plexomar::PackageFileBytes(text, format);
    const plexomar::PackageReport report = plexomar::CheckPackageBytes(bytes, {});
    if (report.records != 1) abort();
    for (const auto& issue : report.issues)
      if (issue.structural) abort();
  }
  return 0;
}
