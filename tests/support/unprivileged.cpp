#include "unprivileged.h"

#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tonvarra::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCopiesFolder = "TONVARRA_UNPRIVILEGED_COPIES";

void RemoveCopies() {
    if (const char* folder = std::getenv(kCopiesFolder)) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
}

} // namespace

void RunAsUnprivilegedUser(int argc, char** argv,
                           const std::map<std::string, std::filesystem::path>& copies) {
    if (getuid() != 0) {
        for (const auto& [variable, file] : copies) {
            setenv(variable.c_str(), file.c_str(), 0);
        }
        if (std::getenv(kCopiesFolder) != nullptr) {
            std::atexit(RemoveCopies);
        }
        return;
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        throw std::runtime_error("there is no user \"nobody\" to run the test as");
    }
    // The build folder may be one that user cannot enter: the copies live in /tmp.
    char pattern[] = "/tmp/tonvarra-unprivileged-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no folder for the unprivileged copies");
    }
    const fs::path folder = pattern;
    const fs::path self = folder / fs::read_symlink("/proc/self/exe").filename();
    fs::copy_file("/proc/self/exe", self);
    for (const auto& [variable, file] : copies) {
        const fs::path copy = folder / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        setenv(variable.c_str(), copy.c_str(), 1);
    }
    // The leak checker's suppressions must stay readable too.
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
        std::string options = lsan;
        const std::string key = "suppressions=";
        if (const auto at = options.find(key); at != std::string::npos) {
            const auto end = options.find(':', at);
            const fs::path file =
                options.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
            const fs::path copy = folder / "lsan.supp";
            std::error_code ec;
            fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
            options.replace(at + key.size(), file.string().size(), copy.string());
            setenv("LSAN_OPTIONS", options.c_str(), 1);
        }
    }
    setenv(kCopiesFolder, folder.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            throw std::runtime_error("the unprivileged copies could not be handed over");
        }
    }
    if (chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 || chmod(folder.c_str(), 0755) != 0) {
        throw std::runtime_error("the unprivileged copies could not be handed over");
    }

    std::vector<std::string> args = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                                     "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups",
                                     self.string()};
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    std::vector<char*> execArgs;
    for (auto& a : args) {
        execArgs.push_back(a.data());
    }
    execArgs.push_back(nullptr);
    execvp(execArgs[0], execArgs.data());
    throw std::runtime_error("setpriv could not be started");
}

} // namespace tonvarra::test
