/*
 * Both choosers record the request first, then take the next scripted answer; an empty script
 * yields nullopt, which stands for a cancelled dialog.
 */
#include "tests/support/fake_platform.h"

namespace tilvero::testing {

std::optional<Rgb> FakePlatform::chooseColour()
{
    ++colourRequests;
    return takeAnswer(colourAnswers);
}

std::optional<std::vector<std::uint8_t>> FakePlatform::chooseMachineColours(Machine machine,
                                                                           std::span<const std::uint8_t> current)
{
    machineColourRequests.push_back({machine, {current.begin(), current.end()}});
    return takeAnswer(machineColourAnswers);
}

}  // namespace tilvero::testing
