# The harness that starts the real window under its own Xvfb and drives it:
# the window tests use it, and so do the benchmarks that measure the window,
# which a build without tests still makes.
include_guard(GLOBAL)
add_library(tv_gui_harness STATIC ${CMAKE_SOURCE_DIR}/tests/ui/support/gui_harness.cpp
            ${CMAKE_SOURCE_DIR}/tests/ui/support/frame_watch.cpp)
target_include_directories(tv_gui_harness PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tv_gui_harness PUBLIC tv_store tv_util PRIVATE PkgConfig::X11)
target_compile_options(tv_gui_harness PRIVATE ${TAMSIVANE_WARNINGS})
