#pragma once
// The two package files a run writes: the Taobao Assistant 5.x CSV (GBK) and
// the Business Assistant file (UTF-16LE). Records are built one at a time into
// the run's package text, with every field-enclosing quote written as "|*|" so
// the end-of-run link pass can tell them from quotes inside a description;
// the markers become real quotes only when the file is written.

#include <functional>
#include <string>
#include <string_view>

#include "model/app_settings.h"
#include "generate/item_context.h"
#include "generate/item_record.h"
#include "generate/run_host.h"

namespace plexomar {

/// Stands for a field-enclosing double quote inside the package text.
inline constexpr std::string_view kFieldQuote = "|*|";

/// The three header lines of the CSV package (UTF-8 text, each ending CR LF).
std::string TaobaoCsvHeader();
/// The Business Assistant header: byte-order mark and three LF-ended lines in
/// UTF-16LE, 1086 bytes.
std::string BusinessAssistantHeaderBytes();

/// One record line of the package text for the format, ending with CR LF.
/// Whatever the fields hold, the line stays one record of the right width:
/// a lone quote in a quoted field is doubled, a "|*|" inside a field is doubled
/// so it ends up as one escaped quote, and separators or line breaks that a
/// plain field (or any Business Assistant field) cannot carry are replaced.
std::string RecordLine(const ItemRecord& record, PackageFormat format);

/// The package text with each record's description field rewritten by edit,
/// which gets the field's content as the text holds it (quotes doubled, no
/// enclosing markers). A content that edit changes is mended like a new field's,
/// so the record keeps its width; unchanged records come back byte for byte.
/// Text that is not a sequence of records as RecordLine writes them (there is
/// none in a run's package) is left as it is from that point on.
std::string RewriteDescriptions(std::string_view packageText, PackageFormat format,
                                const std::function<std::string(std::string_view)>& edit);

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

/// The file's bytes for a finished package text.
std::string PackageFileBytes(std::string_view packageText, PackageFormat format);

/// Writes the package file atomically (WriteFileAtomically), replacing any
/// file of that name, and logs the outcome: the success line, or a line naming
/// the path when the file could not be written. True when the file was written
/// whole; otherwise the old file (if any) is as it was.
bool WritePackage(std::string_view packageText, PackageFormat format, const std::string& path,
                  RunHost& host);
/// The same for package bytes already made (PackageFileBytes).
bool WritePackageBytes(const std::string& bytes, const std::string& path, RunHost& host);

}  // namespace plexomar
