#pragma once
// The end-of-run pass over the hyperlinks in the descriptions of a whole
// package: leave them, strip them, or point every target at the user's
// address. Only the records' descriptions are touched: a "<a" in a title or an
// attribute is text.

#include <string>
#include <string_view>
#include <vector>

#include "generate/item_record.h"
#include "generate/run_host.h"
#include "model/app_settings.h"

namespace plexomar {

/// One description's content with its links treated by mode; Keep mode, or a
/// failing pattern engine, gives it back as it was. In Replace mode the
/// address is a replacement text: "$1" in it stands for the old target.
std::string ApplyHyperlinkMode(std::string_view description, HyperlinkMode mode,
                               std::string_view replacementAddress);

/// ApplyHyperlinkMode applied to each record's description; every other
/// field stays as it was.
void ApplyHyperlinkModeToRecords(std::vector<ItemRecord>& records, HyperlinkMode mode,
                                 std::string_view replacementAddress);

/// True when the run's end has link work to do: a mode other than Keep and a
/// lower-case "href" in a description.
bool NeedsLinkProcessing(const std::vector<ItemRecord>& records, HyperlinkMode mode);

/// The end-of-run step: reads the live settings from the host and, when
/// NeedsLinkProcessing holds, rewrites the descriptions in place between the
/// two progress lines. Called once, by the worker that ends the run.
void ProcessDescriptionLinks(std::vector<ItemRecord>& records, PackageFormat format, RunHost& host);

/// Same step under the name the run controller knows it by.
inline void ProcessHyperlinks(std::vector<ItemRecord>& records, PackageFormat format,
                              RunHost& host) {
  ProcessDescriptionLinks(records, format, host);
}

}  // namespace plexomar
