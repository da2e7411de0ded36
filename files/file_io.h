// Path rules and the low-level reads and writes behind the font, map and
// image files. A path is the bytes the system's calls take, whatever their
// encoding; nothing here decodes it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tilvero {

// Up to and including the last '/' or '\'; empty when there is neither.
std::string directoryPart(const std::string& path);

// Appends extension (".fnt", ".map", ".bmp") unless the last four characters,
// lower-cased, already are it.
std::string withExtension(const std::string& path, const std::string& extension);

struct FileProbe {
    enum class Kind { Missing, Directory, Regular, Special };
    Kind kind = Kind::Missing;
    // -1 missing, -2 directory, the byte count of a regular file; 0 otherwise.
    std::int64_t size = -1;
};

// Looks at the file without opening it; symlinks are followed, so a loop
// counts as missing.
FileProbe probeFile(const std::string& path);

// An open regular file. FIFOs, devices and directories are refused without a
// blocking open, also when one took the place of the probed file.
class ReadableFile {
public:
    static ReadableFile open(const std::string& path);
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&&) = delete;
    ~ReadableFile();

    bool isOpen() const { return fd_ >= 0; }
    // Reads up to destination.size() bytes from where the last read ended;
    // returns how many arrived before the end of the file or an error.
    std::size_t read(std::span<std::uint8_t> destination);

private:
    explicit ReadableFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Replaces the file at path with bytes in one step: the bytes go to a new
// file beside it, reach the disk, and only then take the name. On any failure
// (a full disk, a file size limit) the old file stays as it was, nothing else
// is left in its directory, and errno says why. The new file has no name
// until it is complete where the file system allows (O_TMPFILE), so not even
// a killed process leaves one; elsewhere a named one is removed on failure
// and, unless the program handles them itself, on SIGTERM, SIGINT and SIGHUP.
// The old file's owner, group and mode carry over where the process may give
// them; a symbolic link keeps pointing at the replaced file. Only where the
// folder takes no new file but the file itself is writable are the bytes
// written over the file in place (hard links then keep sharing it); should
// that fail, the old bytes are written back. A FIFO, a device, a directory or
// a name of a descriptor (namesStream) is refused, never replaced.
enum class TemporaryFile { UnnamedWherePossible, Named };
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         TemporaryFile temporaryFile = TemporaryFile::UnnamedWherePossible);

// Several files replaced as one save, each as writeFileAtomically replaces
// one: either every file takes its new bytes or every old file stays as it
// was. add writes each new file beside its old one, flush brings them all to
// the disk, and commit gives them their names one after the other. Each but
// the last is swapped with its old file (renameat2 RENAME_EXCHANGE; where the
// file system cannot swap, the old file keeps a second name, a hard link,
// until the end), so that should a later one fail, the earlier ones are
// swapped back. Files saved in place come last, their old bytes kept to be
// written back. Between the first swap and the last placing the ending
// signals wait, so only a kill (SIGKILL) in that moment can leave some files
// new and others old. A step that fails returns false, errno and failedPath
// saying why and where; the object then leaves everything as it was, also
// when it is destroyed without a commit. A stream (namesStream) cannot be
// taken back and is refused: a program that writes one beside files writes
// it after flush and before commit, so that a failed stream keeps the old
// files and a file that cannot be written or flushed leaves the stream
// unwritten (only a placing that fails after that finds it written). An
// output named twice (the same folder and name) is refused with EINVAL.
class AtomicSave {
public:
    explicit AtomicSave(TemporaryFile temporaryFile = TemporaryFile::UnnamedWherePossible);
    ~AtomicSave();
    AtomicSave(const AtomicSave&) = delete;
    AtomicSave& operator=(const AtomicSave&) = delete;

    // The bytes are written at once; a file saved in place keeps a copy
    // until commit.
    bool add(const std::string& path, std::span<const std::uint8_t> bytes);
    bool flush();
    // Flushes first where that has not been done.
    bool commit();
    const std::string& failedPath() const;

private:
    struct Files;
    std::unique_ptr<Files> files_;
};

// An output name that leads to no file a save may replace: a descriptor
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link to one of them),
// anything else under /proc, or an existing file that is neither regular
// nor a directory (a FIFO, a terminal, /dev/null, /dev/full).
bool namesStream(const std::string& path);
// The descriptor of this process the name leads to; kOpenedStream for any
// other stream, kNotAStream for a name a save replaces.
inline constexpr int kNotAStream = -1;
inline constexpr int kOpenedStream = -2;
int streamDescriptor(const std::string& path);

// The bytes written where a stream name leads: to this process's descriptor
// itself (so the shell's ">>" appends and its ">" has already emptied the
// file), anything else opened as it is, for appending, never created or
// emptied. False with errno set when a write fails.
bool writeToStream(const std::string& path, std::span<const std::uint8_t> bytes);
// Every byte to an open descriptor, through short writes and interruptions.
bool writeToDescriptor(int fd, std::span<const std::uint8_t> bytes);

}  // namespace tilvero
