// What a save keeps of the file it replaces: its mode, owner and group on the
// atomic path, and the file itself (its hard links) where the folder takes no
// new file but the file is writable, the one case saved in place. As root the
// saves run in a child that has become an ordinary user, so the folder's
// permissions stop it as they stop anyone else.
#include "tests/files/test_file_ops_fixture.h"

#include <grp.h>
#include <sys/stat.h>
#include <algorithm>

namespace tilvero::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

struct stat statOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

std::string modeOf(const std::string& path)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", statOf(path).st_mode & 07777);
    return text;
}

class SaveKeepsTest : public FileOpsTest {
protected:
    Bytes saveFont(const std::string& base)
    {
        chooseFile(base);
        saveFile(state, host, 2048);
        return charsetBytes(0, 2048);
    }
    // In the child: an ordinary user from here on, when the test runs as root.
    static bool becomeOrdinaryUser(std::vector<std::string>& out)
    {
        if (::geteuid() != 0)
            return true;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            out.push_back("cannot become an ordinary user");
            return false;
        }
        return true;
    }
    // A folder the ordinary user can enter and read but not write, holding a
    // font the user may write and a second name (hard link) for it.
    void makeSharedFolder()
    {
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        fs::create_directory(file("shared"));
        writeBytes(file("shared/font.fnt"), pattern(1000, 9));
        ASSERT_EQ(::chmod(file("shared/font.fnt").c_str(), 0640), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(file("shared/font.fnt").c_str(), kNobody, kNobody), 0);
        }
        fs::create_hard_link(file("shared/font.fnt"), file("shared/other.fnt"));
        ASSERT_EQ(::chmod(file("shared").c_str(), 0555), 0);
    }
    void TearDown() override
    {
        ::chmod(file("shared").c_str(), 0755);
        FileOpsTest::TearDown();
    }
};

TEST_F(SaveKeepsTest, WritableFileInAReadOnlyFolderIsSavedInPlace)
{
    makeSharedFolder();
    const struct stat original = statOf(file("shared/font.fnt"));
    const auto lines = linesFromChild([&](std::vector<std::string>& out) {
        if (!becomeOrdinaryUser(out))
            return;
        const Bytes saved = saveFont(file("shared/font"));
        out.push_back(aftermath(file("shared/font.fnt"), saved, file("shared")));
        out.push_back(readBytes(file("shared/other.fnt")) == saved ? "other name: the new bytes" : "other name: old");
        // A new name still cannot be made there.
        host.messages.clear();
        chooseFile(file("shared/new"));
        saveFile(state, host, -1);
        out.push_back(aftermath(file("shared/font.fnt"), saved, file("shared")));
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "messages:; old file kept; names: font.fnt other.fnt",
                         "other name: the new bytes",
                         "messages: [Save file|File Error:" + file("shared/new.map") + "]; old file kept; names: font.fnt other.fnt",
                     }));
    const struct stat after = statOf(file("shared/font.fnt"));
    EXPECT_EQ(after.st_ino, original.st_ino);
    EXPECT_EQ(after.st_ino, statOf(file("shared/other.fnt")).st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, original.st_uid);
    EXPECT_EQ(modeOf(file("shared/font.fnt")), "0640");
}

TEST_F(SaveKeepsTest, InPlaceSaveThatFailsWritesTheOldBytesBack)
{
    makeSharedFolder();
    // The old file is 1000 bytes; the save of 2048 stops at 1500, past its end.
    for (const std::int64_t limit : {0, 600, 1500}) {
        const auto lines = linesFromChild([&](std::vector<std::string>& out) {
            if (!becomeOrdinaryUser(out))
                return;
            FileSizeLimit cut(limit);
            saveFont(file("shared/font"));
            out.push_back(aftermath(file("shared/other.fnt"), pattern(1000, 9), file("shared")));
        });
        EXPECT_EQ(lines, (std::vector<std::string>{"messages: [Save file|File Error:" + file("shared/font.fnt") +
                                                   "]; old file kept; names: font.fnt other.fnt"}))
            << "limit " << limit;
    }
}

TEST_F(SaveKeepsTest, AtomicSaveKeepsModeOwnerAndGroupAndLeavesHardLinksAlone)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool otherUser;  // root only: the file belongs to another user and group
    };
    const Case cases[] = {{"read-only", 0444, false}, {"private", 0600, false}, {"set-group-id", 02644, false},
                          {"another user's", 0640, true}};
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && ::geteuid() != 0)
            continue;  // an ordinary user cannot make another user's file
        const std::string path = file(std::string(c.name) + ".fnt");
        writeBytes(path, pattern(1000, 9));
        fs::create_hard_link(path, path + ".link");
        // A group of this user's other than the one a new file gets shows the group carried over.
        gid_t group = statOf(path).st_gid;
        for (const gid_t g : groups)
            if (g != ::getegid())
                group = g;
        const uid_t owner = c.otherUser ? kNobody : static_cast<uid_t>(-1);
        ASSERT_EQ(::chown(path.c_str(), owner, c.otherUser ? kNobody : group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const struct stat original = statOf(path);

        const Bytes saved = saveFont(path.substr(0, path.size() - 4));

        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(readBytes(path), saved);
        const struct stat after = statOf(path);
        EXPECT_EQ(modeOf(path), modeOf(path + ".link"));
        EXPECT_EQ(after.st_mode, original.st_mode);
        EXPECT_EQ(after.st_uid, original.st_uid);
        EXPECT_EQ(after.st_gid, original.st_gid);
        // The name now holds a new file; the other name keeps the old one.
        EXPECT_NE(after.st_ino, original.st_ino);
        EXPECT_EQ(readBytes(path + ".link"), pattern(1000, 9));
    }
}

TEST_F(SaveKeepsTest, NewFileGetsTheUsualModeAndASymlinkStaysALink)
{
    const mode_t mask = ::umask(027);
    saveFont(file("new"));
    ::umask(mask);
    EXPECT_EQ(modeOf(file("new.fnt")), "0640");

    writeBytes(file("real.fnt"), pattern(100));
    fs::create_symlink(file("real.fnt"), file("link.fnt"));
    const Bytes saved = saveFont(file("link"));
    EXPECT_TRUE(fs::is_symlink(file("link.fnt")));
    EXPECT_EQ(readBytes(file("real.fnt")), saved);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(listing(), (std::set<std::string>{"new.fnt", "real.fnt", "link.fnt"}));
}

}  // namespace
}  // namespace tilvero::testing
