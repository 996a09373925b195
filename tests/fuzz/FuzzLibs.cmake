# The libraries a fuzz target links, shared by the libFuzzer build (CMakeLists.txt here) and the
# corpus replays (Replay.cmake). Readers of the windows' own files (the profile's layouts, the
# resources) live in the window libraries, which a unit-tests-only build does not make: those
# targets are named here and built only where the window libraries exist.
set(WMXQV_FUZZ_LIBS imaging model network protocol common_system common_serialize common_logging common_base)
set(WMXQV_FUZZ_WINDOW_LIBS app views ui topology settingsview)
set(WMXQV_FUZZ_WINDOW_TARGETS fuzz_profile fuzz_resources fuzz_settings_archive)
# The tools' engines, built in every configuration (their dialogs only with the program); a target
# that reads a tool's files links that tool's engine first.
set(WMXQV_FUZZ_TOOL_LIBS commissioning foreignap_engine seriallog prodtest operations)
set(WMXQV_FUZZ_TOOL_fuzz_plans commissioning)
set(WMXQV_FUZZ_TOOL_fuzz_whitelist foreignap_engine)
set(WMXQV_FUZZ_TOOL_fuzz_serial_console seriallog)
set(WMXQV_FUZZ_TOOL_fuzz_prod_files prodtest)
set(WMXQV_FUZZ_TOOL_fuzz_iperf3 prodtest)
set(WMXQV_FUZZ_TOOL_fuzz_ftp_replies operations)

# Sets `out` to the libraries of fuzz target `target`, or to nothing when it cannot be built here.
function(wmxqv_fuzz_target_libs target out)
  set(_libs ${WMXQV_FUZZ_LIBS})
  if(DEFINED WMXQV_FUZZ_TOOL_${target})
    list(PREPEND _libs ${WMXQV_FUZZ_TOOL_${target}})
  endif()
  if(target IN_LIST WMXQV_FUZZ_WINDOW_TARGETS)
    if(NOT TARGET app)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    list(PREPEND _libs ${WMXQV_FUZZ_WINDOW_LIBS})
  endif()
  set(${out} ${_libs} PARENT_SCOPE)
endfunction()
