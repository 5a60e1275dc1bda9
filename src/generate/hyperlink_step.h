#pragma once
// The end-of-run pass over the hyperlinks in the descriptions of a whole
// package: leave them, strip them, or point every target at the user's address.
// Only the description fields are touched: a "<a" in a title or an attribute
// is text, and a pattern running from it into the next fields would eat the
// record's separators.

#include <string>
#include <string_view>

#include "model/app_settings.h"
#include "generate/run_host.h"

namespace plexomar {

/// One description's content (as the package text holds it, quotes doubled)
/// with its links treated by mode; Keep mode, or a failing pattern engine,
/// gives it back as it was. In Replace mode the address is a replacement text:
/// "$1" in it stands for the old target; its quotes are doubled so that the
/// target stays inside the field.
std::string ApplyHyperlinkMode(std::string_view description, HyperlinkMode mode,
                               std::string_view replacementAddress);

/// The whole package text with ApplyHyperlinkMode applied to each record's
/// description field; every other byte stays as it was.
std::string ApplyHyperlinkModeToPackage(std::string_view packageText, PackageFormat format,
                                        HyperlinkMode mode, std::string_view replacementAddress);

/// True when the run's end has link work to do: a mode other than Keep and a
/// lower-case "href" anywhere in the package text.
bool NeedsLinkProcessing(std::string_view packageText, HyperlinkMode mode);

/// The end-of-run step: reads the live settings from the host and, when
/// NeedsLinkProcessing holds, rewrites packageText in place between the two
/// progress lines. Called once, by the worker that ends the run.
void ProcessDescriptionLinks(std::string& packageText, PackageFormat format, RunHost& host);

/// Same step under the name the run controller knows it by.
inline void ProcessHyperlinks(std::string& packageText, PackageFormat format, RunHost& host) {
  ProcessDescriptionLinks(packageText, format, host);
}

}  // namespace plexomar
