#include "files/file_io.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <memory>
#include <csignal>
#include <cstdio>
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

// A temporary file's name for as long as it has one, on the list that the
// ending signals clear. Put on and taken off only while they are held back.
struct NamedTemporary {
    std::string name;
    NamedTemporary* next = nullptr;
    bool listed = false;
};
NamedTemporary* volatile gNamedTemporaries = nullptr;

extern "C" void removeTemporariesAndEnd(int signal)
{
    for (NamedTemporary* t = gNamedTemporaries; t; t = t->next)
        ::unlink(t->name.c_str());
    gNamedTemporaries = nullptr;
    // Ended by the signal as it would have been without this handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// While a save runs, SIGTERM, SIGINT and SIGHUP that would end the process
// (no handler of its own, as in the converter) remove its named temporaries
// first. A program that handles them (the editor quits from its event loop)
// keeps its handlers: the save finishes before it acts on the signal.
class EndingSignalsRemoveTemporaries {
public:
    EndingSignalsRemoveTemporaries()
    {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            struct sigaction current {};
            if (::sigaction(kEndingSignals[i], nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction remove {};
            remove.sa_handler = removeTemporariesAndEnd;
            sigfillset(&remove.sa_mask);
            installed_[i] = ::sigaction(kEndingSignals[i], &remove, nullptr) == 0;
        }
    }
    ~EndingSignalsRemoveTemporaries()
    {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            if (installed_[i])
                ::sigaction(kEndingSignals[i], &fallback, nullptr);
    }
    EndingSignalsRemoveTemporaries(const EndingSignalsRemoveTemporaries&) = delete;
    EndingSignalsRemoveTemporaries& operator=(const EndingSignalsRemoveTemporaries&) = delete;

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

// The caller holds the ending signals back.
void listTemporary(NamedTemporary& t, std::string name)
{
    t.name = std::move(name);
    t.next = gNamedTemporaries;
    gNamedTemporaries = &t;
    t.listed = true;
}

void unlistTemporary(NamedTemporary& t)
{
    if (!t.listed)
        return;
    for (NamedTemporary* volatile* p = &gNamedTemporaries; *p; p = &(*p)->next)
        if (*p == &t) {
            *p = t.next;
            break;
        }
    t.listed = false;
}

// A new, empty file with a random name in the target's folder, opened for
// writing and listed for the signals; -1 with errno set when none can be made.
int createTemporaryBeside(const std::string& target, NamedTemporary& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryNameBeside(target);
        const EndingSignalsHeld held;
        // 0666 as for any new file: the umask and a default ACL apply.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fd;
        if (fd < 0)
            continue;
        listTemporary(temporary, std::move(name));
        // Locked as the mark of a live save; another save may have taken
        // it for dead in the moment before, and removed the name.
        struct stat mine {}, onDisk {};
        if (::flock(fd, LOCK_EX) != 0 ||
            (::fstat(fd, &mine) == 0 && ::lstat(temporary.name.c_str(), &onDisk) == 0 &&
             mine.st_dev == onDisk.st_dev && mine.st_ino == onDisk.st_ino))
            return fd;
        ::close(fd);
        unlistTemporary(temporary);
    }
    return -1;
}

// Removes a listed temporary's name; errno stays the failure's.
void removeTemporary(NamedTemporary& temporary)
{
    if (!temporary.listed)
        return;
    const int saved = errno;
    const EndingSignalsHeld held;
    ::unlink(temporary.name.c_str());
    unlistTemporary(temporary);
    errno = saved;
}

// errno for the caller, whatever the clean-up after a failure did to it.
bool failWith(int error)
{
    errno = error;
    return false;
}

// The folder takes no new file: only an existing file may still be written.
bool folderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The same name in the same folder, however the folder is written.
bool sameName(const std::string& a, const std::string& b)
{
    const std::string folderA = folderOf(a), folderB = folderOf(b);
    struct stat dirA {}, dirB {};
    return a.substr(folderA.size()) == b.substr(folderB.size()) &&
           ::stat(folderA.empty() ? "." : folderA.c_str(), &dirA) == 0 &&
           ::stat(folderB.empty() ? "." : folderB.c_str(), &dirB) == 0 && sameFile(dirA, dirB);
}

// Each folder's names on disk, a folder named twice synced once.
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

// One file of a save, from its new bytes to its place.
struct Output {
    enum class Kind { Unnamed, Named, InPlace };
    // How the file took its place, and so how it is put back.
    enum class Placed { No, AsNew, Swapped, BehindBackup, Replaced, WrittenOver };

    std::string path;    // as the caller named it
    std::string target;  // the file replaced: a link's file
    Kind kind = Kind::Unnamed;
    bool existed = false;
    struct stat old {};
    int fd = -1;  // the new file; the old one where it is written over
    struct stat mine {};
    NamedTemporary temporary;  // the new file's name beside the target; after a swap, the old file's
    NamedTemporary backup;     // a second name of the old file where it could not be swapped
    int oldFd = -1;            // the old file, locked while a temporary's name leads to it
    bool flushed = false;
    Placed placed = Placed::No;
    // Written over: the new bytes, and the old ones kept aside.
    std::vector<std::uint8_t> bytes, oldBytes;
    bool readable = false, keptAside = false;

    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // Whatever still has a temporary's name goes: a new file never placed,
    // or an old file once its replacement is in place.
    ~Output()
    {
        const int saved = errno;
        removeTemporary(temporary);
        removeTemporary(backup);
        if (fd >= 0)
            ::close(fd);
        if (oldFd >= 0)
            ::close(oldFd);
        errno = saved;
    }
};

// The old file's owner, group and mode, as far as this process may give them.
void takeOverAttributes(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither owner nor group may be given away: the file becomes this user's.
    }
    ::fchmod(fd, old.st_mode & 07777);  // after fchown, which clears set-id bits
}

// The data and the old file's attributes; the data already on its way to
// the disk, so that flush waits for all the files of a save at once.
bool fill(Output& o, std::span<const std::uint8_t> bytes)
{
    if (!writeAll(o.fd, bytes.data(), bytes.size()) || ::fstat(o.fd, &o.mine) != 0)
        return false;
    if (o.existed)
        takeOverAttributes(o.fd, o.old);
    ::sync_file_range(o.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

// The file itself, opened to be written over at commit.
bool keepForWritingOver(Output& o, std::span<const std::uint8_t> bytes)
{
    o.kind = Output::Kind::InPlace;
    o.readable = true;
    o.fd = ::open(o.target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (o.fd < 0) {
        o.readable = false;
        o.fd = ::open(o.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (o.fd < 0)
        return false;
    struct stat st {};
    if (::fstat(o.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return failWith(EINVAL);
    o.bytes.assign(bytes.begin(), bytes.end());
    return true;
}

// The new bytes in a new file beside the target; only where the folder
// takes no new file but the old one may be written, kept to be written over it.
bool prepare(Output& o, TemporaryFile temporaryFile, std::span<const std::uint8_t> bytes)
{
    if (temporaryFile == TemporaryFile::UnnamedWherePossible) {
        // An unnamed file in the target's folder: should the process die
        // before it has a name, nothing is left behind. It is named through
        // /proc; where that is not mounted, a named one is used instead.
        const std::string folder = folderOf(o.target);
        o.fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        struct stat self {};
        if (o.fd >= 0 && ::lstat(("/proc/self/fd/" + std::to_string(o.fd)).c_str(), &self) != 0) {
            ::close(o.fd);
            o.fd = -1;
            errno = EOPNOTSUPP;
        }
        if (o.fd >= 0) {
            o.kind = Output::Kind::Unnamed;
            // The mark of a live save, for as long as the file may have a temporary name.
            ::flock(o.fd, LOCK_EX);
            return fill(o, bytes);
        }
        // No file system without unnamed files has been asked: the same answer.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return folderRefuses(errno) && o.existed && keepForWritingOver(o, bytes);
    }
    o.kind = Output::Kind::Named;
    o.fd = createTemporaryBeside(o.target, o.temporary);
    if (o.fd < 0)
        return folderRefuses(errno) && o.existed && keepForWritingOver(o, bytes);
    return fill(o, bytes);
}

// What the target's name leads to now: nothing, a file a save replaces, or
// something it must not (errno says which).
enum class AtTarget { Nothing, File, Refused };
AtTarget lookAtTarget(const std::string& target)
{
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0)
        return AtTarget::Nothing;
    if (S_ISREG(st.st_mode))
        return AtTarget::File;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return AtTarget::Refused;
}

// An unnamed file given a name: through /proc without privileges, with
// CAP_DAC_READ_SEARCH also by the descriptor itself.
bool linkUnnamed(int fd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    return errno != EEXIST && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// A random temporary name beside target, given by link(name) and listed in
// temporary; false with errno when no name could be given.
template <typename Link>
bool nameBeside(const std::string& target, NamedTemporary& temporary, Link link)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryNameBeside(target);
        if (link(name)) {
            listTemporary(temporary, std::move(name));
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// The old file locked as a live save's temporary is, while a temporary's
// name leads to it: no other save takes it for a dead one's. Opened for
// writing only where reading is not allowed or locks nothing.
void lockOldFile(Output& o)
{
    constexpr int kHow = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (const int access : {O_RDONLY, O_WRONLY}) {
        o.oldFd = ::open(o.target.c_str(), access | kHow);
        if (o.oldFd >= 0 && ::flock(o.oldFd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (o.oldFd >= 0)
            ::close(o.oldFd);
        o.oldFd = -1;
    }
}

constexpr off_t kMostKeptAside = 64 << 20;

bool rewrite(int fd, std::span<const std::uint8_t> bytes)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes.data(), bytes.size()) &&
           ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && flushedToDisk(fd);
}

// The bytes written over the file itself. What it held is kept aside and
// written back should this write or a later placing fail, which changes
// nothing where the disk still holds the old blocks.
bool writeOver(Output& o)
{
    struct stat st {};
    if (::fstat(o.fd, &st) != 0)
        return false;
    if (o.readable && st.st_size <= kMostKeptAside) {
        o.oldBytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < o.oldBytes.size()) {
            const ssize_t n = ::pread(o.fd, o.oldBytes.data() + got, o.oldBytes.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        o.keptAside = got == o.oldBytes.size();
    }
    if (rewrite(o.fd, o.bytes)) {
        o.placed = Output::Placed::WrittenOver;
        return true;
    }
    const int error = errno;
    if (o.keptAside)
        rewrite(o.fd, o.oldBytes);
    return failWith(error);
}

// Gives o the target's name. Unless it is the last of its save, the old file
// stays reachable, so that the placing can be undone: swapped to the new
// file's temporary name, or where the file system cannot swap, under a
// second name of its own (a hard link). Where neither can be, it is replaced.
bool place(Output& o, bool undoable)
{
    if (o.kind == Output::Kind::InPlace)
        return writeOver(o);
    AtTarget at = lookAtTarget(o.target);
    if (at == AtTarget::Nothing && o.kind == Output::Kind::Unnamed) {
        if (linkUnnamed(o.fd, o.target)) {
            o.placed = Output::Placed::AsNew;
            return true;
        }
        if (errno != EEXIST)
            return false;
        at = lookAtTarget(o.target);  // another program made one meanwhile
    }
    if (at == AtTarget::Refused)
        return false;
    if (!o.temporary.listed &&
        !nameBeside(o.target, o.temporary, [&](const std::string& name) { return linkUnnamed(o.fd, name); }))
        return false;
    if (at == AtTarget::File && undoable) {
        lockOldFile(o);
        if (::renameat2(AT_FDCWD, o.temporary.name.c_str(), AT_FDCWD, o.target.c_str(), RENAME_EXCHANGE) == 0) {
            o.placed = Output::Placed::Swapped;
            return true;
        }
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            nameBeside(o.target, o.backup,
                       [&](const std::string& name) { return ::link(o.target.c_str(), name.c_str()) == 0; });
        else if (errno == ENOENT)
            at = AtTarget::Nothing;  // the old file went meanwhile
        else
            return false;
    }
    if (::rename(o.temporary.name.c_str(), o.target.c_str()) != 0)
        return false;
    unlistTemporary(o.temporary);
    o.placed = o.backup.listed        ? Output::Placed::BehindBackup
               : at == AtTarget::File ? Output::Placed::Replaced
                                      : Output::Placed::AsNew;
    return true;
}

// Puts back what place did, where it can be: a file that was new goes, an
// old file comes back. Should that fail, a name that still leads to the old
// file is kept.
void undo(Output& o)
{
    switch (o.placed) {
    case Output::Placed::AsNew: {
        struct stat now {};
        if (::lstat(o.target.c_str(), &now) == 0 && sameFile(now, o.mine))
            ::unlink(o.target.c_str());
        break;
    }
    case Output::Placed::Swapped:
        if (::renameat2(AT_FDCWD, o.temporary.name.c_str(), AT_FDCWD, o.target.c_str(), RENAME_EXCHANGE) != 0)
            unlistTemporary(o.temporary);
        break;
    case Output::Placed::BehindBackup:
        ::rename(o.backup.name.c_str(), o.target.c_str());
        unlistTemporary(o.backup);
        break;
    case Output::Placed::WrittenOver:
        if (o.keptAside)
            rewrite(o.fd, o.oldBytes);
        break;
    case Output::Placed::No:
    case Output::Placed::Replaced:
        break;
    }
    o.placed = Output::Placed::No;
}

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


// The signal settings outlive the files: the outputs go first.
struct AtomicSave::Files {
    TemporaryFile temporaryFile = TemporaryFile::UnnamedWherePossible;
    FileSizeSignalIgnored quietLimit;
    EndingSignalsRemoveTemporaries signalsRemoveThem;
    std::vector<std::unique_ptr<Output>> outputs;
    std::string failedPath;
};

AtomicSave::AtomicSave(TemporaryFile temporaryFile) : files_(std::make_unique<Files>())
{
    files_->temporaryFile = temporaryFile;
}

AtomicSave::~AtomicSave()
{
    const int saved = errno;
    files_.reset();
    errno = saved;
}

const std::string& AtomicSave::failedPath() const { return files_->failedPath; }

bool AtomicSave::add(const std::string& path, std::span<const std::uint8_t> bytes)
{
    Files& f = *files_;
    const auto fail = [&](int error) {
        f.failedPath = path;
        return failWith(error);
    };
    if (!usableName(path))
        return fail(ENOENT);
    // Renaming over a FIFO or a device node would replace the node itself,
    // and one over what a descriptor has open, a file nobody named.
    const FileProbe probe = probeFile(path);
    if (probe.kind == FileProbe::Kind::Directory)
        return fail(EISDIR);
    if (probe.kind == FileProbe::Kind::Special || namesStream(path))
        return fail(EINVAL);

    auto o = std::make_unique<Output>();
    o->path = path;
    o->target = path;
    o->existed = probe.kind == FileProbe::Kind::Regular && ::stat(path.c_str(), &o->old) == 0;
    if (o->existed) {
        // A symbolic link stays a link: the file it names is replaced.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real)
                return fail(errno);
            o->target = real;
            std::free(real);
        }
    }
    for (const auto& earlier : f.outputs)
        if (sameName(earlier->target, o->target))
            return fail(EINVAL);
    removeDeadTemporaries(folderOf(o->target));
    if (!prepare(*o, f.temporaryFile, bytes))
        return fail(errno);
    f.outputs.push_back(std::move(o));
    return true;
}

bool AtomicSave::flush()
{
    Files& f = *files_;
    for (const auto& o : f.outputs) {
        if (o->flushed || o->kind == Output::Kind::InPlace)
            continue;
        // The data reaches the disk before the name is moved onto it, so a
        // crash right after the rename cannot leave an empty file under the old name.
        bool done = flushedToDisk(o->fd);
        if (done && o->kind == Output::Kind::Named) {
            // A second descriptor keeps the lock while the first is closed
            // (which reports the errors of a network file system).
            const int lockHolder = ::fcntl(o->fd, F_DUPFD_CLOEXEC, 0);
            done = closeChecked(o->fd);
            o->fd = lockHolder;
        }
        if (!done) {
            f.failedPath = o->path;
            return false;
        }
        o->flushed = true;
    }
    return true;
}

bool AtomicSave::commit()
{
    Files& f = *files_;
    if (!flush())
        return false;
    // Files that are renamed first, each undone by a rename; files written
    // over last, undone only by writing them again.
    std::vector<Output*> order;
    for (const bool inPlace : {false, true})
        for (const auto& o : f.outputs)
            if ((o->kind == Output::Kind::InPlace) == inPlace)
                order.push_back(o.get());
    std::vector<std::string> folders;
    for (const Output* o : order)
        folders.push_back(folderOf(o->target));
    std::size_t placed = 0;
    int error = 0;
    {
        // No signal between the first name given and the last temporary gone.
        const EndingSignalsHeld held;
        while (placed < order.size() && place(*order[placed], placed + 1 < order.size()))
            ++placed;
        error = errno;
        if (placed < order.size()) {
            f.failedPath = order[placed]->path;
            for (std::size_t i = placed; i-- > 0;)
                undo(*order[i]);
        }
        f.outputs.clear();
    }
    if (placed > 0)
        syncFolders(folders);
    return placed == order.size() || failWith(error);
}

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, TemporaryFile temporaryFile)
{
    AtomicSave save(temporaryFile);
    return save.add(path, bytes) && save.commit();
}

}  // namespace tilvero
