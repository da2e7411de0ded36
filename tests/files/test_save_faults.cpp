// A write that fails part-way at every 64th byte of a font and a map save,
// and of the first and last 4 KiB of an image save (every 4096th byte in
// between: the headers and both ends are where a writer goes wrong): the file
// it was to replace stays byte for byte, nothing else is left in the
// directory, and the user is told each time.
#include "tests/files/test_file_ops_fixture.h"

#include <algorithm>

#include "core/rgb_image.h"

namespace tilvero::testing {
namespace {

struct SaveKind {
    const char* name;
    const char* extension;
    std::int64_t length;  // bytes a whole save writes
    // Every 64th offset within this many bytes of either end, every 4096th in
    // between; 0: every 64th throughout.
    std::int64_t denseEnds = 0;
};

void PrintTo(const SaveKind& kind, std::ostream* out) { *out << kind.name << " save"; }

class SaveAtEveryOffsetTest : public FileOpsTest, public ::testing::WithParamInterface<SaveKind> {
protected:
    void save(const SaveKind& kind)
    {
        chooseFile(file("old"));
        if (std::string(kind.extension) == ".fnt")
            saveFile(state, host, 2048);
        else if (std::string(kind.extension) == ".map")
            saveFile(state, host, -1);
        else
            saveCharsetImage(state, host, image);
    }
    RgbImage image{256, 256, Rgb{10, 20, 30}};
};

TEST_P(SaveAtEveryOffsetTest, FailedWriteKeepsTheOldFileAndReportsIt)
{
    const SaveKind kind = GetParam();
    state.mapWidth = 80;
    state.mapHeight = 50;
    const std::string target = file("old") + kind.extension;
    const Bytes old = pattern(1000, 9);
    writeBytes(target, old);
    const std::set<std::string> only = {std::string("old") + kind.extension};

    std::vector<std::int64_t> offsets;
    for (std::int64_t at = 0; at < kind.length;) {
        offsets.push_back(at);
        const bool sparse = kind.denseEnds > 0 && at >= kind.denseEnds && at < kind.length - kind.denseEnds;
        at = sparse ? std::min(at + 4096, kind.length - kind.denseEnds) : at + 64;
    }
    offsets.push_back(kind.length - 1);  // the very last byte fails

    for (const std::int64_t at : offsets) {
        host.messages.clear();
        testhooks::failWriteAfterBytes = at;
        save(kind);
        ASSERT_EQ(host.messages, (std::vector<Message>{{"Save file", "File Error:" + target}})) << "at " << at;
        ASSERT_EQ(readBytes(target), old) << "at " << at;
        ASSERT_EQ(listing(), only) << "at " << at;
    }
    std::printf("%s save: %zu injected write failures, the old file survived each\n", kind.name, offsets.size());

    // The offsets reached the end of the real save.
    testhooks::failWriteAfterBytes = -1;
    host.messages.clear();
    save(kind);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(static_cast<std::int64_t>(readBytes(target).size()), kind.length);
    EXPECT_EQ(listing(), only);
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveAtEveryOffsetTest,
                         ::testing::Values(SaveKind{"font", ".fnt", 2048}, SaveKind{"map", ".map", 80 * 50},
                                           SaveKind{"image", ".bmp", 196662, 4096}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tilvero::testing
