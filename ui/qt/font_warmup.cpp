#include "ui/qt/font_warmup.h"

#include <system_error>

#ifdef TILVERO_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace tilvero {

FontConfigWarmUp::FontConfigWarmUp()
{
#ifdef TILVERO_FONTCONFIG
    try {
        // FcInit is safe beside another thread's: whichever ends second drops its copy.
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread: the toolkit reads the configuration itself when it needs it.
    }
#endif
}

FontConfigWarmUp::~FontConfigWarmUp() { join(); }

void FontConfigWarmUp::join()
{
    if (thread_.joinable())
        thread_.join();
}

}  // namespace tilvero
