// Path rules and the low-level reads and writes behind the font, map and
// image files. A path is the bytes the system's calls take, whatever their
// encoding; nothing here decodes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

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
// (a full disk, a file size limit) the old file stays as it was and nothing
// else is left in its directory. The old file's owner, group and mode carry
// over where the process may give them; a symbolic link keeps pointing at the
// replaced file. Only where the folder takes no new file but the file itself
// is writable are the bytes written over the file in place (hard links then
// keep sharing it); should that fail, the old bytes are written back.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace tilvero
