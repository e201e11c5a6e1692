# The Windows programs driven from outside by scripts on the build machine,
# which run them through the same Wine wrapper as the tests.
add_custom_target(zk_windows_e2e ALL DEPENDS zk-simulator zk-layout zk_resources)

# Each window test gets a Wine prefix of its own: see cmake/wine-run.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 ZK_WINE_RUN)
foreach(run "1;close" "2;session")
  list(GET run 0 zoom)
  list(GET run 1 stop)
  add_test(NAME WineWindow.ClickShowsTheMainPageAndStopSaves/zoom${zoom}-${stop}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine_window_test.sh ${zoom} ${stop}
                   $<TARGET_FILE:zk-simulator> ${ZK_WINE_RUN} ${CMAKE_BINARY_DIR}/wine-window-${zoom})
endforeach()

add_test(NAME WineHeadless.SecondCopyOnAFolderStopsAndOneOnAnotherRuns
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine_second_instance_test.sh
                 $<TARGET_FILE:zk-simulator> ${CMAKE_CROSSCOMPILING_EMULATOR})

# Needs the native simulator; ./dev windows builds it and names it here.
set(ZK_HOST_SIMULATOR "" CACHE FILEPATH "zk-simulator built for the build machine")
if(EXISTS "${ZK_HOST_SIMULATOR}")
  add_test(NAME StorageFile.CrossesBetweenLinuxAndWindowsUnchanged
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/storage_crossing_test.sh ${ZK_HOST_SIMULATOR}
                   $<TARGET_FILE:zk-simulator> ${CMAKE_CROSSCOMPILING_EMULATOR})
  add_test(NAME WineAir.ANativeSimulatorTakesTheWindowsOnesLocomotive
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine_air_test.sh $<TARGET_FILE:zk-layout>
                   $<TARGET_FILE:zk-simulator> ${ZK_HOST_SIMULATOR} ${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  message(STATUS "No native zk-simulator (ZK_HOST_SIMULATOR): the storage crossing and shared layout tests are left out")
endif()
