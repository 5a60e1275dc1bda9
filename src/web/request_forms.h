#pragma once
// Fetch split at its transfer: what a request sends, and the outcome made
// from what came back. Fetch runs the two halves around a blocking Transfer;
// the picture fetcher runs them around transfers it drives side by side, so
// a picture is asked for exactly as Fetch would ask for it.

#include <optional>
#include <string>

#include "web/curl_transfer.h"
#include "web/web_request.h"

namespace plexomar::web_detail {

/// Empty when the request cannot be sent (an address that is none, a method
/// its client does not speak): nothing goes out.
std::optional<TransferSpec> TransferOf(const Request& request);
RequestOutcome OutcomeOf(const Request& request, TransferResult& result);
/// The outcome of a request that was never sent.
RequestOutcome NotSent();

/// The header lines, agent and cookie line of the request's client
/// (client_headers.cpp).
void AddClientHeaders(const Request& request, TransferSpec& spec);
/// The page request's and the scriptable client's headers: the caller's
/// lines with each default whose name they lack, in their order.
std::string CompletedHeaders(const Request& request);

}  // namespace plexomar::web_detail
