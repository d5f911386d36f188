# The headless sway session, run as an unprivileged user, with its wev client;
# and a compositor of the test's own that offers nothing.
pkg_check_modules(TONVARRA_TEST_WAYLAND_SERVER REQUIRED IMPORTED_TARGET wayland-server)
add_library(tonvarra_test_wayland_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/bare_compositor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bare_compositor.h
    ${CMAKE_CURRENT_LIST_DIR}/sway_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sway_session.h
)
target_include_directories(tonvarra_test_wayland_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tonvarra_test_wayland_support PRIVATE PkgConfig::TONVARRA_TEST_WAYLAND_SERVER)

# Re-runs a test process as an ordinary user when it was started as root.
add_library(tonvarra_test_unprivileged STATIC
    ${CMAKE_CURRENT_LIST_DIR}/unprivileged.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unprivileged.h
)
target_include_directories(tonvarra_test_unprivileged PUBLIC ${PROJECT_SOURCE_DIR}/tests)
