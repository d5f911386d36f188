#include "bare_compositor.h"

#include <wayland-server-core.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tonvarra::test {

BareCompositor::BareCompositor() {
    char pattern[] = "/tmp/tonvarra-bare-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no folder for the bare compositor");
    }
    folder_ = pattern;
    socket_ = folder_ + "/wayland-bare";
    display_ = wl_display_create();
    if (display_ == nullptr || wl_display_add_socket(display_, socket_.c_str()) != 0) {
        throw std::runtime_error("no socket for the bare compositor");
    }
    thread_ = std::thread([this] {
        wl_event_loop* loop = wl_display_get_event_loop(display_);
        while (!stop_) {
            wl_event_loop_dispatch(loop, 20);
            wl_display_flush_clients(display_);
        }
    });
}

BareCompositor::~BareCompositor() {
    stop_ = true;
    thread_.join();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

} // namespace tonvarra::test
