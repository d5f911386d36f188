#include "store/settings_io.h"

#include "base/error.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace tonvarra::store {
namespace {

constexpr int kMaxLinkSteps = 40; // as the kernel's own limit before ELOOP
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kMaxNameBytes = 255; // NAME_MAX of every Linux file system

[[noreturn]] void fail(const std::filesystem::path& target, int error) {
    throw Error(SaveFailure(target, ReasonText(error)));
}

// Closes the descriptor and removes the temporary file unless released.
class TemporaryFile {
public:
    TemporaryFile(FileSystem& files, std::filesystem::path path)
        : files_(files)
        , path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) {
            (void)files_.close(fd_);
        }
        if (!released_) {
            (void)files_.unlink(path_.c_str());
        }
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] int fd() const { return fd_; }
    void setFd(int fd) { fd_ = fd; }
    // Closes the file and reports the error of the last write-back, if any.
    [[nodiscard]] int close() {
        const int result = files_.close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }
    void release() { released_ = true; }

private:
    FileSystem& files_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool released_ = false;
};

int writeAll(FileSystem& files, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = files.write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return ENOSPC; // a write that makes no progress would loop for ever
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void syncFolder(FileSystem& files, const std::filesystem::path& folder) {
    const int fd = files.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        (void)files.fsync(fd); // the rename itself is durable only once the folder is
        (void)files.close(fd);
    }
}

// The file that a write to `target` replaces, following symbolic links, and its
// status when it exists. Returns 0 or the errno value that refuses the write.
int resolveTarget(FileSystem& files, std::filesystem::path& file, std::optional<struct stat>& status) {
    for (int step = 0; step <= kMaxLinkSteps; ++step) {
        struct stat st {};
        if (files.lstat(file.c_str(), st) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(st.st_mode)) {
            status = st;
            return 0;
        }
        char buffer[4096];
        const ssize_t n = files.readlink(file.c_str(), buffer, sizeof buffer);
        if (n < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(n) >= sizeof buffer) {
            return ENAMETOOLONG;
        }
        const std::filesystem::path next(std::string(buffer, static_cast<std::size_t>(n)));
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    return ELOOP;
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& error,
                                         FileSystem& files, std::size_t maxBytes) {
    error.clear();
    const int fd = files.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    auto failWith = [&](std::error_code code) -> std::optional<std::string> {
        error = code;
        (void)files.close(fd);
        return std::nullopt;
    };
    struct stat status {};
    if (files.fstat(fd, status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        return failWith(std::make_error_code(std::errc::file_too_large));
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = files.read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failWith(std::error_code(errno, std::generic_category()));
        }
        if (n == 0) {
            break;
        }
        // A file that grows while it is read, or one whose size the system
        // does not tell (a pipe), stops at the same bound.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            return failWith(std::make_error_code(std::errc::file_too_large));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    (void)files.close(fd);
    return bytes;
}

std::string ReasonText(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) {
        text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
    }
    return text;
}

std::string SaveFailure(const std::filesystem::path& file, std::string_view reason) {
    std::string text = "Could not save '";
    text.append(file.filename().string()).append("': ").append(reason);
    return text;
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, FileSystem& files,
                         const BeforeReplace& beforeReplace) {
    std::filesystem::path file = target;
    std::optional<struct stat> old;
    if (const int error = resolveTarget(files, file, old)) {
        fail(target, error);
    }
    if (old && S_ISDIR(old->st_mode)) {
        fail(target, EISDIR);
    }
    if (old && files.access(file.c_str(), W_OK) != 0) {
        fail(target, errno);
    }

    TemporaryFile temporary(files, file.parent_path() / TemporaryName(file.filename().string()));
    temporary.setFd(
        files.open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (temporary.fd() < 0) {
        const int error = errno;
        temporary.release(); // nothing was created, and an unrelated file of that name stays
        fail(target, error);
    }
    if (old) {
        (void)files.fchmod(temporary.fd(), old->st_mode & 07777);
    }
    if (const int error = writeAll(files, temporary.fd(), bytes)) {
        fail(target, error);
    }
    if (files.fsync(temporary.fd()) != 0) {
        fail(target, errno);
    }
    if (const int error = temporary.close()) {
        fail(target, error);
    }
    if (beforeReplace) {
        beforeReplace(temporary.path());
    }
    if (files.rename(temporary.path().c_str(), file.c_str()) != 0) {
        fail(target, errno);
    }
    temporary.release();
    syncFolder(files, file.parent_path());
}

std::string TemporaryName(std::string_view fileName) {
    std::string name = ".";
    name.append(fileName.substr(0, kMaxNameBytes - 1 - kTemporaryEnd.size())).append(kTemporaryEnd);
    return name;
}

bool IsSaveTemporaryName(std::string_view name) {
    if (name.size() < 1 + kTemporaryEnd.size() || name.front() != '.' || !name.ends_with(kTemporaryEnd)) {
        return false;
    }
    const std::string_view saved = name.substr(1, name.size() - 1 - kTemporaryEnd.size());
    return saved == "files.cfg" || saved == "devices.cfg" || (saved.size() > 4 && saved.ends_with(".tvr")) ||
           name.size() == kMaxNameBytes; // the name of a long hotkey file, cut
}

void RemoveStaleTemporaries(const std::filesystem::path& folder, FileSystem& files) {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (!IsSaveTemporaryName(path.filename().string())) {
            continue;
        }
        std::error_code typeError;
        const std::filesystem::file_status status = it->symlink_status(typeError);
        if (!typeError && (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))) {
            (void)files.unlink(path.c_str());
        }
    }
}

} // namespace tonvarra::store
