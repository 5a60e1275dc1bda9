#pragma once
// The request routines of http_client.h split at their transfer: what each
// sends, and what it hands back from the answer. The routines run the two
// halves around a blocking Transfer; the picture fetcher runs them around
// transfers it drives side by side, so a picture is asked for exactly as the
// routine would ask for it. Empty optional: the routine sends nothing and
// gives empty bytes.

#include <optional>
#include <string>

#include "web/curl_transfer.h"
#include "web/web_request.h"

namespace plexomar::web_detail {

std::optional<TransferSpec> HttpFetchTransfer(WebRequest& request);
std::string HttpFetchAnswer(WebRequest& request, TransferResult& result);

std::optional<TransferSpec> PlainGetTransfer(const std::string& url, const CancelToken* cancel,
                                             RequestKind kind = RequestKind::Page);
std::string PlainGetAnswer(TransferResult& result);

std::optional<TransferSpec> TimedHttpFetchTransfer(TimedRequest& request);
std::string TimedHttpFetchAnswer(TimedRequest& request, TransferResult& result);

std::optional<TransferSpec> ComHttpGetTransfer(ComGetRequest& request);
std::string ComHttpGetAnswer(ComGetRequest& request, TransferResult& result);

}  // namespace plexomar::web_detail
