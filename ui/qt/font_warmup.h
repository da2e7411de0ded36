// Fontconfig's first use reads its whole configuration and every font cache
// (several milliseconds, more on a desktop with many fonts). The toolkit
// first asks when the first widget is laid out; asked on a thread of its own
// while the toolkit connects to the display, fontconfig is ready by then.
#pragma once

#include <thread>

namespace tilvero {

class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits for the reading to end; call it before anything lays out text,
    // so that the toolkit never starts a second reading beside this one.
    void join();

private:
    std::thread thread_;
};

}  // namespace tilvero
