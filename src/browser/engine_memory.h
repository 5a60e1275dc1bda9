#pragma once
// What the browser engine leaves in the process once its last page is gone.
// The engine cannot be unloaded or ended while the program runs (Qt WebEngine
// starts once per process), but the memory it used can go back: the heap it
// freed, and the pages of its code and of the software GL it drew with, which
// stay mapped and counted as the window's though nothing runs them until the
// next browser (they come back from the page cache then).

#include <cstddef>
#include <string_view>

namespace plexomar::browser {

/// True for a mapped file whose pages the engine alone uses: its own library
/// and the GL libraries loaded for its context.
bool IsEngineLibrary(std::string_view path);

/// Hands freed heap back to the system and asks the kernel to reclaim the
/// pages of the engine's libraries (never discarding data: reclaimed pages
/// are read again when used). The bytes of the mappings it asked for.
std::size_t HandBackEngineMemory();

}  // namespace plexomar::browser
