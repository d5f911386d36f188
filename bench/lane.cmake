# The key lane: its cost on the way from a message to the first key.
add_executable(bench_lane ${CMAKE_CURRENT_LIST_DIR}/lane_bench.cpp)
target_link_libraries(bench_lane PRIVATE tonvarra_lane benchmark::benchmark Threads::Threads)
