#pragma once
// Why a request brought no answer, so that a failed item can tell the user
// more than "nothing came back".

#include <string>

namespace plexomar {

enum class RequestFailure {
  None,          // an answer came (its status may still be an error)
  TimedOut,      // no answer within the time limit, or it came too slowly
  TooLarge,      // the answer grew past its size limit and was dropped
  Refused,       // the server refused the connection
  HostNotFound,  // the host name (or the proxy's) could not be resolved
  Cancelled,     // the request's token was cancelled (the run stopped)
  Other,         // any other transfer error, or a request that could not be sent
};

/// The short words a progress line gives a request it gave up: "超时",
/// "回答过大", "已停止", "请求失败" for the other failures; "" for None.
std::string RequestFailureText(RequestFailure failure);

/// Whether the request was given up on its time or size limit: the cases a
/// worker's line names, since they leave an item thinner without any fault
/// of the page.
bool GivenUpOnLimit(RequestFailure failure);

}  // namespace plexomar
