# Warnings for every target of ours: quorvale_warnings(target)
function(quorvale_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUORVALE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# GCC 12 reports overlapping copies inside libstdc++'s std::string code when it inlines a short
# literal assigned to, inserted into or joined with a string at -O2 (GCC bugs 105329 and
# 105651, mended in GCC 13): false alarms in the system's headers that only optimised builds
# print. That one check is off for those compilers in those builds; every other warning stays.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)
endif()
