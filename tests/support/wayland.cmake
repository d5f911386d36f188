# The headless sway session, run as an unprivileged user, and its wev client.
add_library(tonvarra_test_wayland_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/sway_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sway_session.h
)
target_include_directories(tonvarra_test_wayland_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)

# Re-runs a test process as an ordinary user when it was started as root.
add_library(tonvarra_test_unprivileged STATIC
    ${CMAKE_CURRENT_LIST_DIR}/unprivileged.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unprivileged.h
)
target_include_directories(tonvarra_test_unprivileged PUBLIC ${PROJECT_SOURCE_DIR}/tests)
