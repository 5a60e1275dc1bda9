# Our own code builds with warnings as errors; third-party headers are pulled
# in as system includes so their warnings do not stop the build.
add_library(plexomar_warnings INTERFACE)
target_compile_options(plexomar_warnings INTERFACE -Wall -Wextra -Werror)

# Adds every .cpp of a folder (recursively unless told otherwise) to a target,
# so new units need no edit of a CMakeLists.
function(plexomar_glob_sources out dir)
  file(GLOB _files CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${_files} PARENT_SCOPE)
endfunction()
