// The floor of a conversion run as a process: read a small file and write it
// through the same atomic save the converter uses, converting nothing.
#include <cstdio>
#include <vector>

#include "files/file_io.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    tilvero::ReadableFile in = tilvero::ReadableFile::open(argv[1]);
    std::vector<std::uint8_t> bytes(4096);
    bytes.resize(in.read(bytes));
    return tilvero::writeFileAtomically(argv[2], bytes) ? 0 : 1;
}
