#pragma once
// Keeps every thread of the program on the first processor, as the program
// always ran: the workers of a run interleave on one processor.

namespace plexomar {

/// Sets the affinity of every current thread of the process to processor 0;
/// threads started later inherit it from their creator. False when any failed.
bool RestrictToFirstProcessor();

}  // namespace plexomar
