# Our own code builds with warnings as errors; third-party headers are pulled
# in as system includes so their warnings do not stop the build.
add_library(plexomar_warnings INTERFACE)
target_compile_options(plexomar_warnings INTERFACE -Wall -Wextra -Werror)
# GCC 12's optimiser reports std::string internals as overlapping or
# overflowing copies at -O2/-O3 (false positives in libstdc++ inlining); keep
# them visible as warnings without failing Release builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(plexomar_warnings INTERFACE
    -Wno-error=restrict -Wno-error=stringop-overflow -Wno-error=array-bounds
    -Wno-error=maybe-uninitialized)
endif()

# Adds every .cpp of a folder (recursively unless told otherwise) to a target,
# so new units need no edit of a CMakeLists.
function(plexomar_glob_sources out dir)
  file(GLOB _files CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${_files} PARENT_SCOPE)
endfunction()
