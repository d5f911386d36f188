#include "store/file_system.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tonvarra::store {

int SystemFileSystem::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t SystemFileSystem::read(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t SystemFileSystem::write(int fd, const void* bytes, std::size_t size) {
    return ::write(fd, bytes, size);
}

int SystemFileSystem::fsync(int fd) {
    return ::fsync(fd);
}

int SystemFileSystem::close(int fd) {
    return ::close(fd);
}

int SystemFileSystem::fstat(int fd, struct stat& status) {
    return ::fstat(fd, &status);
}

int SystemFileSystem::fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int SystemFileSystem::lstat(const char* path, struct stat& status) {
    return ::lstat(path, &status);
}

ssize_t SystemFileSystem::readlink(const char* path, char* buffer, std::size_t size) {
    return ::readlink(path, buffer, size);
}

int SystemFileSystem::access(const char* path, int mode) {
    return ::access(path, mode);
}

int SystemFileSystem::rename(const char* from, const char* to) {
    return std::rename(from, to);
}

int SystemFileSystem::unlink(const char* path) {
    return ::unlink(path);
}

FileSystem& SystemFiles() {
    static SystemFileSystem files;
    return files;
}

} // namespace tonvarra::store
