#pragma once

// FileSystem: the system calls that the settings files go through. The program
// uses SystemFiles(); tests put a FileSystem in its place that fails a chosen
// call (a short write, a full disk, an fsync that reports EIO, a rename that
// fails) to show that a save never loses the old file and never passes as done.
// Every call behaves as its POSIX namesake: -1 with errno set on failure.

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace tonvarra::store {

class FileSystem {
public:
    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    virtual ~FileSystem() = default;

    [[nodiscard]] virtual int open(const char* path, int flags, mode_t mode) = 0;
    [[nodiscard]] virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
    [[nodiscard]] virtual ssize_t write(int fd, const void* bytes, std::size_t size) = 0;
    [[nodiscard]] virtual int fsync(int fd) = 0;
    [[nodiscard]] virtual int close(int fd) = 0;
    [[nodiscard]] virtual int fstat(int fd, struct stat& status) = 0;
    [[nodiscard]] virtual int fchmod(int fd, mode_t mode) = 0;
    [[nodiscard]] virtual int lstat(const char* path, struct stat& status) = 0;
    [[nodiscard]] virtual ssize_t readlink(const char* path, char* buffer, std::size_t size) = 0;
    [[nodiscard]] virtual int access(const char* path, int mode) = 0;
    [[nodiscard]] virtual int rename(const char* from, const char* to) = 0;
    [[nodiscard]] virtual int unlink(const char* path) = 0;
};

// The real calls. Tests derive from it and replace only the calls they fail.
class SystemFileSystem : public FileSystem {
public:
    [[nodiscard]] int open(const char* path, int flags, mode_t mode) override;
    [[nodiscard]] ssize_t read(int fd, void* buffer, std::size_t size) override;
    [[nodiscard]] ssize_t write(int fd, const void* bytes, std::size_t size) override;
    [[nodiscard]] int fsync(int fd) override;
    [[nodiscard]] int close(int fd) override;
    [[nodiscard]] int fstat(int fd, struct stat& status) override;
    [[nodiscard]] int fchmod(int fd, mode_t mode) override;
    [[nodiscard]] int lstat(const char* path, struct stat& status) override;
    [[nodiscard]] ssize_t readlink(const char* path, char* buffer, std::size_t size) override;
    [[nodiscard]] int access(const char* path, int mode) override;
    [[nodiscard]] int rename(const char* from, const char* to) override;
    [[nodiscard]] int unlink(const char* path) override;
};

// The one SystemFileSystem of the program.
[[nodiscard]] FileSystem& SystemFiles();

} // namespace tonvarra::store
