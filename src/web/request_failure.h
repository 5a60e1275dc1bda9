#pragma once
// Why a request brought no answer, so that a failed item can tell the user
// more than "nothing came back".

namespace plexomar {

enum class RequestFailure {
  None,          // an answer came (its status may still be an error)
  TimedOut,      // no answer within the time limit
  Refused,       // the server refused the connection
  HostNotFound,  // the host name (or the proxy's) could not be resolved
  TooLarge,      // the answer grew past its size limit and was dropped
  Other,         // any other transfer error
};

}  // namespace plexomar
