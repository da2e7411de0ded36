#include "files/file_io.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tilvero {

namespace {

// The name handed to the system: the same bytes QSaveFile ends up using, so a
// file written under a path is the file later read under it.
QString qtName(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
QByteArray nativeName(const std::string& path) { return QFile::encodeName(qtName(path)); }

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
    if (!usableName(path) || ::stat(nativeName(path).constData(), &st) != 0)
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
    int fd = ::open(nativeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    if (!usableName(path))
        return false;
    // Renaming over a FIFO or a device node would replace the node itself.
    const FileProbe target = probeFile(path);
    if (target.kind == FileProbe::Kind::Special || target.kind == FileProbe::Kind::Directory)
        return false;

    QSaveFile file(qtName(path));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;

    std::size_t length = bytes.size();
    const bool injectFailure = testhooks::failWriteAfterBytes >= 0 &&
                               static_cast<std::uint64_t>(testhooks::failWriteAfterBytes) < length;
    if (injectFailure)
        length = static_cast<std::size_t>(testhooks::failWriteAfterBytes);

    const char* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t written = 0;
    while (written < length) {
        const qint64 n = file.write(data + written, static_cast<qint64>(length - written));
        if (n <= 0) {
            file.cancelWriting();
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    if (injectFailure) {
        // What has been written so far reaches the temporary file, as with a
        // disk that fills up half-way.
        file.flush();
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

}  // namespace tilvero
