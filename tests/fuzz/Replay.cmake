# Replays each fuzz target's committed corpus as an ordinary unit test, with any compiler: the target's
# entry point is linked with ReplayMain.cpp into replay_<name>, which runs it on every file of
# corpus/<name>/. Included from tests/CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/FuzzLibs.cmake)
file(GLOB _replay_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
foreach(src IN LISTS _replay_sources)
  get_filename_component(_replay_target ${src} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" _replay_name ${_replay_target})
  wmxqv_fuzz_target_libs(${_replay_target} _replay_libs)
  if(NOT _replay_libs)
    continue()  # a reader of the windows' files: replayed where the window libraries are built
  endif()
  add_executable(replay_${_replay_name} ${src} ${CMAKE_CURRENT_LIST_DIR}/ReplayMain.cpp)
  target_include_directories(replay_${_replay_name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(replay_${_replay_name} PRIVATE ${_replay_libs})
  add_test(NAME replay_${_replay_name}
           COMMAND replay_${_replay_name} ${CMAKE_CURRENT_LIST_DIR}/corpus/${_replay_name})
  # The window readers need a platform plugin, and none of them may show a box and wait.
  set_tests_properties(replay_${_replay_name} PROPERTIES LABELS unit ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
