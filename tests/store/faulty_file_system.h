#pragma once

// FaultyFileSystem: the real file calls, except the one a test makes fail.
// A fault names a call and a file; it hits that call on that file (or on its
// temporary file, whose name holds the file's) after `passes` calls went
// through, and every time after. A write may also be cut short.

#include "store/file_system.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string>

namespace tonvarra::test {

class FaultyFileSystem final : public store::SystemFileSystem {
public:
    enum class Call { Open, Write, Fsync, Close, Rename };

    struct Fault {
        Call call = Call::Write;
        std::string file;         // "A.tvr", "devices.cfg", "files.cfg"
        int error = 0;            // the errno value of the failing call; 0 lets it through
        int passes = 0;           // matching calls that pass before the fault hits
        std::size_t shortest = 0; // when not 0, each write takes at most this many bytes
        bool noProgress = false;  // each write returns 0: it takes nothing and reports no error
    };

    void Inject(Fault fault) {
        fault_ = std::move(fault);
        passed_ = 0;
    }
    void Clear() { fault_.reset(); }

    int open(const char* path, int flags, mode_t mode) override {
        if (hits(Call::Open, path)) {
            return failWith();
        }
        const int fd = SystemFileSystem::open(path, flags, mode);
        if (fd >= 0) {
            paths_[fd] = path;
        }
        return fd;
    }
    ssize_t write(int fd, const void* bytes, std::size_t size) override {
        if (fault_ && fault_->call == Call::Write && matches(pathOf(fd))) {
            if (fault_->noProgress) {
                return 0;
            }
            if (fault_->shortest != 0) {
                size = std::min(size, fault_->shortest);
            }
        }
        if (hits(Call::Write, pathOf(fd))) {
            return failWith();
        }
        return SystemFileSystem::write(fd, bytes, size);
    }
    int fsync(int fd) override {
        return hits(Call::Fsync, pathOf(fd)) ? failWith() : SystemFileSystem::fsync(fd);
    }
    int close(int fd) override {
        const std::string path = pathOf(fd);
        paths_.erase(fd);
        if (hits(Call::Close, path)) {
            (void)SystemFileSystem::close(fd); // the descriptor is gone whatever close reports
            return failWith();
        }
        return SystemFileSystem::close(fd);
    }
    int rename(const char* from, const char* to) override {
        return hits(Call::Rename, to) ? failWith() : SystemFileSystem::rename(from, to);
    }

private:
    [[nodiscard]] bool matches(const std::string& path) const {
        return path.find(fault_->file) != std::string::npos;
    }
    [[nodiscard]] bool hits(Call call, const std::string& path) {
        if (!fault_ || fault_->call != call || fault_->error == 0 || !matches(path)) {
            return false;
        }
        return passed_++ >= fault_->passes;
    }
    [[nodiscard]] int failWith() const {
        errno = fault_->error;
        return -1;
    }
    [[nodiscard]] std::string pathOf(int fd) const {
        const auto it = paths_.find(fd);
        return it == paths_.end() ? std::string() : it->second;
    }

    std::optional<Fault> fault_;
    int passed_ = 0;
    std::map<int, std::string> paths_;
};

} // namespace tonvarra::test
