# The headless sway session, run as an unprivileged user, and its wev client.
add_library(tonvarra_test_wayland_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/sway_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sway_session.h
)
target_include_directories(tonvarra_test_wayland_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
