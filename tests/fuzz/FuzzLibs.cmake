# The libraries a fuzz target links, shared by the libFuzzer build (CMakeLists.txt here) and the
# corpus replays (Replay.cmake). Readers of the windows' own files (the profile's layouts, the
# resources) live in the window libraries, which a unit-tests-only build does not make: those
# targets are named here and built only where the window libraries exist.
set(WMXQV_FUZZ_LIBS imaging model network protocol common_system common_serialize common_logging common_base)
set(WMXQV_FUZZ_WINDOW_LIBS app views ui topology)
set(WMXQV_FUZZ_WINDOW_TARGETS fuzz_profile fuzz_resources)

# Sets `out` to the libraries of fuzz target `target`, or to nothing when it cannot be built here.
function(wmxqv_fuzz_target_libs target out)
  set(_libs ${WMXQV_FUZZ_LIBS})
  if(target IN_LIST WMXQV_FUZZ_WINDOW_TARGETS)
    if(NOT TARGET app)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    list(PREPEND _libs ${WMXQV_FUZZ_WINDOW_LIBS})
  endif()
  set(${out} ${_libs} PARENT_SCOPE)
endfunction()
