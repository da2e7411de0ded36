#include "files/file_io.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tilvero {

namespace {

// A NUL inside the text would silently cut the name short.
bool usableName(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

}  // namespace

std::string directoryPart(const std::string& path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string withExtension(const std::string& path, const std::string& extension)
{
    if (path.size() >= 4) {
        std::string tail = path.substr(path.size() - 4);
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (tail == extension)
            return path;
    }
    return path + extension;
}

FileProbe probeFile(const std::string& path)
{
    struct stat st {};
    if (!usableName(path) || ::stat(path.c_str(), &st) != 0)
        return {FileProbe::Kind::Missing, -1};
    if (S_ISDIR(st.st_mode))
        return {FileProbe::Kind::Directory, -2};
    if (S_ISREG(st.st_mode))
        return {FileProbe::Kind::Regular, static_cast<std::int64_t>(st.st_size)};
    return {FileProbe::Kind::Special, 0};
}

ReadableFile ReadableFile::open(const std::string& path)
{
    if (probeFile(path).kind != FileProbe::Kind::Regular)
        return ReadableFile(-1);
    // O_NONBLOCK: should a FIFO have replaced the file since the look, opening
    // it still returns at once, and the check below turns it away.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ReadableFile(-1);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadableFile(-1);
    }
    return ReadableFile(fd);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ReadableFile::~ReadableFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t ReadableFile::read(std::span<std::uint8_t> destination)
{
    std::size_t done = 0;
    while (fd_ >= 0 && done < destination.size()) {
        const ssize_t n = ::read(fd_, destination.data() + done, destination.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done;
}

namespace {

// Up to the last '/', where the system looks for the file; a '\' is an
// ordinary character of a name here.
std::string folderOf(const std::string& path)
{
    const auto cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Every byte at the file's current position, through short writes and
// interruptions; false on the first error (a full disk, a file size limit).
bool writeAll(int fd, const std::uint8_t* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// A file system that cannot flush on request (EINVAL, ENOTSUP) is no error:
// nothing more can be done for the data there.
bool flushedToDisk(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EINVAL || errno == ENOTSUP || errno == ENOSYS;
    }
    return true;
}

bool closeChecked(int fd)
{
    // After close has been called the descriptor is gone, also on EINTR.
    return ::close(fd) == 0 || errno == EINTR;
}

// A write past the process's file size limit raises SIGXFSZ, which would end
// the editor with its unsaved work; while saving, the write fails instead.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
    }
    ~FileSizeSignalIgnored()
    {
        if (saved_)
            ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
    bool saved_ = false;
};

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The named temporary of the save in progress, for the signal handler below.
char gTemporaryName[PATH_MAX];
volatile std::sig_atomic_t gTemporaryNamed = 0;

extern "C" void removeTemporaryAndEnd(int signal)
{
    if (gTemporaryNamed)
        ::unlink(gTemporaryName);
    gTemporaryNamed = 0;
    // Ended by the signal as it would have been without this handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// While a save runs, SIGTERM, SIGINT and SIGHUP that would end the process
// (no handler of its own, as in the converter) remove a named temporary
// first. A program that handles them (the editor quits from its event loop)
// keeps its handlers: the save finishes before it acts on the signal.
class EndingSignalsRemoveTemporary {
public:
    EndingSignalsRemoveTemporary()
    {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            struct sigaction current {};
            if (::sigaction(kEndingSignals[i], nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction remove {};
            remove.sa_handler = removeTemporaryAndEnd;
            sigfillset(&remove.sa_mask);
            installed_[i] = ::sigaction(kEndingSignals[i], &remove, nullptr) == 0;
        }
    }
    ~EndingSignalsRemoveTemporary()
    {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            if (installed_[i])
                ::sigaction(kEndingSignals[i], &fallback, nullptr);
    }
    EndingSignalsRemoveTemporary(const EndingSignalsRemoveTemporary&) = delete;
    EndingSignalsRemoveTemporary& operator=(const EndingSignalsRemoveTemporary&) = delete;

private:
    bool installed_[std::size(kEndingSignals)] = {};
};

// The ending signals held back for one step that gives or takes a name, so
// that no signal comes between the step and its record.
class EndingSignalsHeld {
public:
    EndingSignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kEndingSignals)
            sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingSignalsHeld()
    {
        const int saved = errno;
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = saved;
    }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

constexpr std::string_view kTemporaryPrefix = ".tilvero-save-";
constexpr std::size_t kTemporaryLetters = 8;

// A random name beside target, ".tilvero-save-XXXXXXXX".
std::string temporaryNameBeside(const std::string& target)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = folderOf(target) + std::string(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i)
        name += kLetters[pick(random)];
    return name;
}

// Every save holds a lock on its temporary for as long as the temporary has
// a name, so a temporary that can be locked is one whose save died with its
// process: a kill in the moment between linking a finished file and renaming
// it, or any death with a named temporary. Such temporaries in the folder
// are removed by the next save there.
void removeDeadTemporaries(const std::string& folder)
{
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return;
    }
    const int saved = errno;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + kTemporaryLetters)
            continue;
        // Opened for writing where possible: some file systems lock only
        // what is open for writing. Nothing is written.
        constexpr int kHow = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dir, entry->d_name, O_WRONLY | kHow);
        if (fd < 0)
            fd = ::openat(dir, entry->d_name, O_RDONLY | kHow);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(dir, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
    errno = saved;
}

// Records name as the temporary a signal removes; false when it is too long
// to keep (the name is then refused by the system as well).
bool recordTemporary(const std::string& name)
{
    if (name.size() >= sizeof gTemporaryName) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(gTemporaryName, name.c_str(), name.size() + 1);
    return true;
}

// A new, empty file with a random name in the target's folder, opened for
// writing and recorded for the signals; -1 with errno set when none can be made.
int createTemporaryBeside(const std::string& target, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryNameBeside(target);
        const EndingSignalsHeld held;
        if (!recordTemporary(name))
            return -1;
        // 0666 as for any new file: the umask and a default ACL apply.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        gTemporaryNamed = fd >= 0;
        if (fd < 0 && errno != EEXIST)
            return fd;
        if (fd < 0)
            continue;
        // Locked as the mark of a live save; another save may have taken
        // it for dead in the moment before, and removed the name.
        struct stat mine {}, onDisk {};
        if (::flock(fd, LOCK_EX) != 0 ||
            (::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &onDisk) == 0 && mine.st_dev == onDisk.st_dev &&
             mine.st_ino == onDisk.st_ino))
            return fd;
        ::close(fd);
        gTemporaryNamed = 0;
    }
    return -1;
}

// Removes the named temporary; errno stays the failure's.
void removeTemporary(const std::string& name)
{
    const int saved = errno;
    const EndingSignalsHeld held;
    ::unlink(name.c_str());
    gTemporaryNamed = 0;
    errno = saved;
}

// The old file's owner, group and mode, as far as this process may give them.
void takeOverAttributes(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither owner nor group may be given away: the file becomes this user's.
    }
    ::fchmod(fd, old.st_mode & 07777);  // after fchown, which clears set-id bits
}

// For a writable file in a folder that takes no new file: the bytes are
// written over the file itself. What the old file held is kept aside and
// written back should a write fail, so a failed save changes nothing where
// the disk still holds the old blocks.
bool writeInPlace(const std::string& target, std::span<const std::uint8_t> bytes)
{
    constexpr off_t kMostKeptAside = 64 << 20;
    bool readable = true;
    int fd = ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        readable = false;
        fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    std::vector<std::uint8_t> old;
    if (readable && st.st_size <= kMostKeptAside) {
        old.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < old.size()) {
            const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        old.resize(got);
    }
    const bool written = writeAll(fd, bytes.data(), bytes.size()) &&
                         ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && flushedToDisk(fd);
    const int error = errno;
    const bool keptAside = static_cast<off_t>(old.size()) == st.st_size;
    if (!written && keptAside && ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, old.data(), old.size()) &&
        ::ftruncate(fd, st.st_size) == 0)
        flushedToDisk(fd);
    const bool closed = closeChecked(fd);
    if (!written)
        errno = error;
    return closed && written;
}

}  // namespace

namespace {

// errno for the caller, whatever the clean-up after a failure did to it.
bool failWith(int error)
{
    errno = error;
    return false;
}

// The new file's data on disk; then it takes the name, directly where none
// is there, else under a temporary name renamed over the target. The
// temporary name lives only while the ending signals are held back, so that
// no signal, and no death short of SIGKILL between two calls, leaves it.
enum class Linked { Done, Failed, NotPossible };
Linked linkUnnamed(int fd, const std::string& target, bool targetExists)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Without privileges the unnamed file is linked through /proc; with
    // CAP_DAC_READ_SEARCH also where /proc is not mounted.
    const auto link = [&](const std::string& name) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        return errno != EEXIST && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
    };
    // The mark of a live save, for as long as the file may have a temporary name.
    ::flock(fd, LOCK_EX);
    const EndingSignalsHeld held;
    if (!targetExists) {
        if (link(target))
            return Linked::Done;
        if (errno != EEXIST)
            return errno == ENOENT || errno == EPERM || errno == EINVAL ? Linked::NotPossible : Linked::Failed;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryNameBeside(target);
        if (!recordTemporary(name))
            return Linked::Failed;
        if (!link(name)) {
            if (errno == EEXIST)
                continue;
            return errno == ENOENT || errno == EPERM || errno == EINVAL ? Linked::NotPossible : Linked::Failed;
        }
        gTemporaryNamed = 1;
        if (::rename(name.c_str(), target.c_str()) != 0) {
            removeTemporary(name);
            return Linked::Failed;
        }
        gTemporaryNamed = 0;
        return Linked::Done;
    }
    errno = EEXIST;
    return Linked::Failed;
}

// The new name on disk, now or by the caller's syncFolders.
void syncFolderOf(const std::string& target, std::vector<std::string>* foldersToSync)
{
    if (foldersToSync)
        foldersToSync->push_back(folderOf(target));
    else
        syncFolders({folderOf(target)});
}

// The data, the old file's attributes, all flushed: what every temporary
// gets before it takes the name.
bool fillTemporary(int fd, std::span<const std::uint8_t> bytes, const struct stat* old)
{
    if (!writeAll(fd, bytes.data(), bytes.size()))
        return false;
    if (old)
        takeOverAttributes(fd, *old);
    // The data reaches the disk before the name is moved onto it, so a crash
    // right after the rename cannot leave an empty file under the old name.
    return flushedToDisk(fd);
}

// The folder takes no new file: only an existing file may still be written.
bool folderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

bool namesStream(const std::string& path) { return streamDescriptor(path) != kNotAStream; }

int streamDescriptor(const std::string& path)
{
    if (!usableName(path))
        return kNotAStream;
    // One link at a time: realpath would go on through /proc's links to the
    // file a descriptor has open, and a save would then replace a file
    // nobody named (the log that "/dev/stdout >> log" appends to).
    const std::string ownProcess = "/proc/" + std::to_string(::getpid()) + "/";
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        const std::string folder = folderOf(current);
        const std::string base = current.substr(folder.size());
        char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
        if (!real || base.empty() || base == "." || base == "..") {
            std::free(real);
            return kNotAStream;
        }
        const std::string dir = real;
        std::free(real);
        if (dir == "/proc" || dir.starts_with("/proc/")) {
            // This process's descriptors (also a thread's view of them): written to straight.
            const bool own = dir == ownProcess + "fd" || (dir.starts_with(ownProcess + "task/") && dir.ends_with("/fd"));
            int n = -1;
            const auto [end, ec] = std::from_chars(base.data(), base.data() + base.size(), n);
            if (own && ec == std::errc() && end == base.data() + base.size() && n >= 0)
                return n;
            return kOpenedStream;
        }
        const std::string full = (dir == "/" ? dir : dir + "/") + base;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0)
            return kNotAStream;
        if (!S_ISLNK(st.st_mode))
            return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? kNotAStream : kOpenedStream;
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = ::readlink(full.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return kNotAStream;
        const std::string text(link.data(), static_cast<std::size_t>(n));
        current = text.starts_with("/") ? text : dir + "/" + text;
    }
    return kNotAStream;
}

bool writeToDescriptor(int fd, std::span<const std::uint8_t> bytes)
{
    return writeAll(fd, bytes.data(), bytes.size());
}

bool writeToStream(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const int descriptor = streamDescriptor(path);
    if (descriptor >= 0)
        return writeToDescriptor(descriptor, bytes);
    // A FIFO, a terminal, a device, another process's descriptor: opened as
    // it is, never created or cut short.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const FileSizeSignalIgnored quietLimit;
    const bool written = writeToDescriptor(fd, bytes);
    const int error = errno;
    const bool closed = closeChecked(fd);
    return written ? closed : failWith(error);
}

void syncFolders(const std::vector<std::string>& folders)
{
    std::vector<std::pair<dev_t, ino_t>> synced;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0 &&
                           std::find(synced.begin(), synced.end(), std::pair{st.st_dev, st.st_ino}) != synced.end();
        if (!known) {
            ::fsync(fd);  // the names themselves on disk; the saves have succeeded either way
            synced.emplace_back(st.st_dev, st.st_ino);
        }
        ::close(fd);
    }
}

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, TemporaryFile temporaryFile,
                         std::vector<std::string>* foldersToSync)
{
    if (!usableName(path))
        return failWith(ENOENT);
    // Renaming over a FIFO or a device node would replace the node itself,
    // and one over what a descriptor has open, a file nobody named.
    const FileProbe probe = probeFile(path);
    if (probe.kind == FileProbe::Kind::Directory)
        return failWith(EISDIR);
    if (probe.kind == FileProbe::Kind::Special || namesStream(path))
        return failWith(EINVAL);

    // A symbolic link stays a link: the file it names is replaced.
    std::string target = path;
    struct stat old {};
    const bool exists = probe.kind == FileProbe::Kind::Regular && ::stat(path.c_str(), &old) == 0;
    if (exists) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real)
                return false;
            target = real;
            std::free(real);
        }
    }

    const FileSizeSignalIgnored quietLimit;
    removeDeadTemporaries(folderOf(target));
    if (temporaryFile == TemporaryFile::UnnamedWherePossible) {
        // An unnamed file in the target's folder: should the process die
        // before it is complete, nothing is left behind.
        const std::string folder = folderOf(target);
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (!fillTemporary(fd, bytes, exists ? &old : nullptr)) {
                const int error = errno;
                ::close(fd);
                return failWith(error);
            }
            const Linked linked = linkUnnamed(fd, target, exists);
            const int error = errno;
            ::close(fd);  // flushed already: what close could report, fsync did
            if (linked == Linked::Done) {
                syncFolderOf(target, foldersToSync);
                return true;
            }
            if (linked == Linked::Failed)
                return failWith(error);
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            // No file system without unnamed files has been asked: the same answer.
            const int error = errno;
            return folderRefuses(error) && exists ? writeInPlace(target, bytes) : failWith(error);
        }
    }

    // A named temporary, removed on failure and on the ending signals.
    const EndingSignalsRemoveTemporary signalsRemoveIt;
    std::string temporary;
    const int fd = createTemporaryBeside(target, temporary);
    if (fd < 0) {
        const int error = errno;
        return folderRefuses(error) && exists ? writeInPlace(target, bytes) : failWith(error);
    }
    bool done = fillTemporary(fd, bytes, exists ? &old : nullptr);
    int error = errno;
    // A second descriptor keeps the lock while the first is closed (which
    // reports the errors of a network file system) and the name moves.
    const int lockHolder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (!closeChecked(fd) && done) {
        done = false;
        error = errno;
    }
    if (done) {
        const EndingSignalsHeld held;
        done = ::rename(temporary.c_str(), target.c_str()) == 0;
        error = errno;
        if (done)
            gTemporaryNamed = 0;
    }
    if (lockHolder >= 0)
        ::close(lockHolder);
    if (!done) {
        removeTemporary(temporary);
        return failWith(error);
    }
    syncFolderOf(target, foldersToSync);
    return true;
}

}  // namespace tilvero
