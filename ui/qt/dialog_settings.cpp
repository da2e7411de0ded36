// The private folder that takes Qt's dialog history for one run: made in the
// temporary directory with the process id in its name, removed however the
// process ends normally (the application object going, exit() after the X
// connection broke), and found and removed by a later run when the process
// was killed.
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ui/qt/dialogs.h"

namespace tilvero {
namespace {

constexpr std::string_view kPrefix = "tilvero-dialogs-";

std::string& privateDir()
{
    static std::string path;
    return path;
}

void removePrivateDir()
{
    std::string& path = privateDir();
    if (path.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    path.clear();
}

bool usableDirectory(const char* path)
{
    struct stat st {};
    return path && path[0] == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) && ::access(path, W_OK | X_OK) == 0;
}

// The owning process of a folder "tilvero-dialogs-<pid>-XXXXXX", 0 when the
// name has no such pid.
pid_t ownerPid(std::string_view name)
{
    if (name.substr(0, kPrefix.size()) != kPrefix)
        return 0;
    name.remove_prefix(kPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9)
        return 0;
    long pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid > 0 ? pid_t(pid) : 0;
}

// TMPDIR when it is usable, then /tmp: a directory is made in the first.
std::vector<std::string> temporaryDirectories()
{
    std::vector<std::string> out;
    for (const char* candidate : {static_cast<const char*>(std::getenv("TMPDIR")), "/tmp"})
        if (usableDirectory(candidate) && (out.empty() || out.front() != candidate))
            out.emplace_back(candidate);
    return out;
}

}  // namespace

void removePrivateDialogFolder() { removePrivateDir(); }

// Read with the C library's calls: the scan runs at every start, and the
// standard library's directory code would be mapped for it each time.
void removeStaleDialogFolders()
{
    for (const std::string& dir : temporaryDirectories()) {
        DIR* listing = ::opendir(dir.c_str());
        if (!listing)
            continue;
        while (const dirent* entry = ::readdir(listing)) {
            const pid_t pid = ownerPid(entry->d_name);
            if (pid == 0 || pid == ::getpid())
                continue;
            // Only this user's own folders, never through a link.
            const std::string path = dir + "/" + entry->d_name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
                continue;
            if (::kill(pid, 0) == 0 || errno != ESRCH)
                continue;
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        ::closedir(listing);
    }
}

QString usePrivateDialogSettings()
{
    static bool redirected = false;
    if (!redirected) {
        redirected = true;
        const std::vector<std::string> dirs = temporaryDirectories();
        if (!dirs.empty()) {
            std::string pattern = dirs.front() + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
            if (::mkdtemp(pattern.data())) {
                privateDir() = pattern;
                std::atexit(removePrivateDir);  // exit() too, as when the X connection breaks
                qAddPostRoutine(removePrivateDir);
            }
        }
        // A path that can never be created keeps the config directory
        // untouched all the same.
        const QString where =
            privateDir().empty() ? QStringLiteral("/dev/null/tilvero") : QFile::decodeName(privateDir().c_str());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, where);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, where);
    }
    return privateDir().empty() ? QString() : QFile::decodeName(privateDir().c_str());
}

}  // namespace tilvero
