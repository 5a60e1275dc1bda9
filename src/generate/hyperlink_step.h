#pragma once
// The end-of-run pass over the hyperlinks in the descriptions of a whole
// package: leave them, strip them, or point every target at the user's address.

#include <string>
#include <string_view>

#include "app/app_settings.h"
#include "generate/run_host.h"

namespace plexomar {

/// The package text with its links treated by mode; text in Keep mode, or when
/// the pattern engine fails, comes back as it was. In Replace mode the address
/// is a replacement text: "$1" in it stands for the old target.
std::string ApplyHyperlinkMode(std::string_view packageText, HyperlinkMode mode,
                               std::string_view replacementAddress);

/// True when the run's end has link work to do: a mode other than Keep and a
/// lower-case "href" anywhere in the package text.
bool NeedsLinkProcessing(std::string_view packageText, HyperlinkMode mode);

/// The end-of-run step: reads the live settings from the host and, when
/// NeedsLinkProcessing holds, rewrites packageText in place between the two
/// progress lines. Called once, by the worker that ends the run.
void ProcessDescriptionLinks(std::string& packageText, RunHost& host);

/// Same step under the name the run controller knows it by.
inline void ProcessHyperlinks(std::string& packageText, RunHost& host) {
  ProcessDescriptionLinks(packageText, host);
}

}  // namespace plexomar
