// A long run of seeded random events through Editor::handleEvent, with the
// invariants checked after every one, the file system watched for writes
// outside the run's sandbox; under the sanitizers every leak fails it.
//
// TILVERO_SOAK_SEED replays a run; TILVERO_SOAK_EVENTS sets its length.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/soak/soak_env.h"

namespace tilvero {
namespace {

namespace fs = std::filesystem;
using testing::envNumber;

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Name -> (size, modification time) of every entry, not descending.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing(const fs::path& dir)
{
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::error_code ignored;
        const auto size = e.is_regular_file(ignored) ? e.file_size(ignored) : 0;
        out[e.path().filename().string()] = {size, e.last_write_time(ignored)};
    }
    return out;
}

// Where Qt would keep a file dialog's history.
std::vector<fs::path> settingsFiles()
{
    std::vector<fs::path> out;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const fs::path config = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : "/") / ".config";
    out.push_back(config / "QtProject.conf");
    out.push_back(config / "QtProject");
    return out;
}

TEST(Soak, RandomEventsKeepEveryInvariant)
{
    const std::uint64_t seed = envNumber("TILVERO_SOAK_SEED", 20240611);
#ifdef TILVERO_UNDER_ASAN
    // About ten times slower under the sanitizers; the full length runs in
    // the normal build.
    const std::uint64_t events = envNumber("TILVERO_SOAK_EVENTS", 50000);
#else
    const std::uint64_t events = std::max<std::uint64_t>(envNumber("TILVERO_SOAK_EVENTS", 200000), 200000);
#endif
    std::printf("soak: seed %llu, %llu events (TILVERO_SOAK_SEED / TILVERO_SOAK_EVENTS)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(events));

    const fs::path cwd = fs::current_path();
    const auto cwdBefore = listing(cwd);
    std::vector<bool> settingsBefore;
    for (const auto& p : settingsFiles())
        settingsBefore.push_back(fs::exists(p));

    // The sandbox sits alone in a private folder, so a write beside it (a
    // lost separator, a "../") shows up as a second entry there.
    fuzzing::TempDir parent;
    const std::string sandbox = parent.file("sandbox");
    fs::create_directory(sandbox);
    fuzzing::populateSandbox(sandbox);

    fuzzing::ByteSource source(seed);
    fuzzing::EventRunner runner(source, sandbox);
    long rssAfterWarmUp = residentKiB();
    std::uint64_t violations = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < events; ++i) {
        if (auto broken = runner.step()) {
            ++violations;
            ADD_FAILURE() << "event " << i << " (" << runner.lastStep() << ") with seed " << seed << ": " << *broken;
            break;
        }
        if (i + 1 == 10000)
            rssAfterWarmUp = residentKiB();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const long rssAtEnd = residentKiB();
    std::printf("soak: %llu events in %.1f s, %ld editor restarts, %llu invariant violations, VmRSS %ld -> %ld KiB\n",
                static_cast<unsigned long long>(events), seconds, runner.restarts(),
                static_cast<unsigned long long>(violations), rssAfterWarmUp, rssAtEnd);

    // Resident memory moves in steps of pages and allocator arenas that
    // differ between users and machines, so it is only printed; leaks are
    // LeakSanitizer's to find, in the sanitizer build of this same run.

    std::vector<std::string> besideSandbox;
    for (const auto& e : fs::directory_iterator(parent.path()))
        besideSandbox.push_back(e.path().filename().string());
    EXPECT_EQ(besideSandbox, std::vector<std::string>{"sandbox"});
    EXPECT_EQ(listing(cwd), cwdBefore) << "the working directory changed";
    const auto settings = settingsFiles();
    for (std::size_t i = 0; i < settings.size(); ++i)
        EXPECT_EQ(fs::exists(settings[i]), settingsBefore[i]) << settings[i];
}

}  // namespace
}  // namespace tilvero
