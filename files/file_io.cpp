#include "files/file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <vector>

#include <fcntl.h>
#include <limits.h>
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

// A new, empty file with a random name in the target's folder, opened for
// writing; -1 with errno set when none can be made.
int createTemporaryBeside(const std::string& target, std::string& name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folderOf(target) + ".tilvero-save-";
        for (int i = 0; i < 8; ++i)
            name += kLetters[pick(random)];
        // 0666 as for any new file: the umask and a default ACL apply.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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
    const bool keptAside = static_cast<off_t>(old.size()) == st.st_size;
    if (!written && keptAside && ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, old.data(), old.size()) &&
        ::ftruncate(fd, st.st_size) == 0)
        flushedToDisk(fd);
    return closeChecked(fd) && written;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    if (!usableName(path))
        return false;
    // Renaming over a FIFO or a device node would replace the node itself.
    const FileProbe probe = probeFile(path);
    if (probe.kind == FileProbe::Kind::Special || probe.kind == FileProbe::Kind::Directory)
        return false;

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
    std::string temporary;
    const int fd = createTemporaryBeside(target, temporary);
    if (fd < 0) {
        // The folder takes no new file; the file itself may still be written.
        const bool folderRefuses = errno == EACCES || errno == EPERM || errno == EROFS;
        return folderRefuses && exists && writeInPlace(target, bytes);
    }
    bool done = writeAll(fd, bytes.data(), bytes.size());
    if (done && exists)
        takeOverAttributes(fd, old);
    // The data reaches the disk before the name is moved onto it, so a crash
    // right after the rename cannot leave an empty file under the old name.
    done = done && flushedToDisk(fd);
    done = closeChecked(fd) && done;
    done = done && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!done) {
        ::unlink(temporary.c_str());
        return false;
    }
    const std::string folder = folderOf(target);
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);  // the rename itself on disk; the save has succeeded either way
        ::close(folderFd);
    }
    return true;
}

}  // namespace tilvero
