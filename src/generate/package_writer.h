#pragma once
// The two package files a run writes: the Taobao Assistant 5.x CSV (GBK) and
// the Business Assistant file (UTF-16LE). The run keeps its records as they
// are (package_text.h); these writers are the one place where a record's
// texts are framed, quoted and mended into lines, when the file is written.

#include <string>
#include <string_view>
#include <vector>

#include "generate/item_context.h"
#include "generate/item_record.h"
#include "generate/run_host.h"
#include "model/app_settings.h"

namespace plexomar {

/// The three header lines of the CSV package (UTF-8 text, each ending CR LF).
std::string TaobaoCsvHeader();
/// The Business Assistant header: byte-order mark and three LF-ended lines in
/// UTF-16LE, 1086 bytes.
std::string BusinessAssistantHeaderBytes();

/// The Business Assistant's product attributes as the package lists them:
/// the record's attributes, then the price ranges (4341: "quantity,,price"
/// joined by ";"), the unit (1459) and the price (8021).
std::vector<AttributePair> ProductFeatures(const ItemRecord& record);
/// Those attributes as the productFeatureList field's JSON object.
std::string ProductFeatureList(const ItemRecord& record);

/// One record line of the package for the format (UTF-8), ending with CR LF.
/// Whatever the fields hold, the line stays one record of the right width:
/// every quote in a quoted field is doubled, and separators or line breaks
/// that a plain field (or any Business Assistant field) cannot carry are
/// replaced.
std::string RecordLine(const ItemRecord& record, PackageFormat format);

/// Province and city of the item page into the record (CSV package only).
void ReadItemLocation(ItemContext& ctx);

/// Makes the record's CSV fields fit the GBK package: a character GBK lacks
/// becomes an HTML character reference in the description and is left out of
/// every other field. Returns how many were left out.
int FitRecordToGbk(ItemRecord& record);

/// The worker's last step: appends the record of an item that has a title to
/// the run's package text (counting the success), then selects its list row.
/// A CSV record is fitted to GBK first, with a line when characters were left out.
void AppendRecord(ItemContext& ctx);

/// The file's bytes for the records, in their order.
std::string PackageFileBytes(const std::vector<ItemRecord>& records, PackageFormat format);
/// The same for record lines already made (RecordLine).
std::string PackageFileBytes(std::string_view lines, PackageFormat format);

/// Writes the package file of the records atomically (WriteFileAtomically),
/// replacing any file of that name, and logs the outcome: the success line, or
/// a line naming the path when the file could not be written. True when the
/// file was written whole; otherwise the old file (if any) is as it was.
bool WritePackage(const std::vector<ItemRecord>& records, PackageFormat format,
                  const std::string& path, RunHost& host);
/// The same for package bytes already made (PackageFileBytes).
bool WritePackageBytes(const std::string& bytes, const std::string& path, RunHost& host);

}  // namespace plexomar
