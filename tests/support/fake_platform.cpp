#include "tests/support/fake_platform.h"

namespace tilvero::testing {

std::optional<Rgb> FakePlatform::chooseColour()
{
    ++colourRequests;
    return takeAnswer(colourAnswers);
}

}  // namespace tilvero::testing
