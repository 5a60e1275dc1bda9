#pragma once
// The fake marketplace: serves fixture pages over 127.0.0.1 for tests,
// benchmarks and offline tries.

namespace plexomar::fakesite {}
