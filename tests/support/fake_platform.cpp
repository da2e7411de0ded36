#include "tests/support/fake_platform.h"

namespace tilvero::testing {

bool FakePlatform::askYesNo(std::string_view title, std::string_view text)
{
    questions.push_back({std::string(title), std::string(text)});
    return takeAnswer(yesNoAnswers, false);
}

FileChoice FakePlatform::openRequester(const FileRequest& request)
{
    openRequests.push_back(request);
    return takeAnswer(fileChoices);
}

FileChoice FakePlatform::saveRequester(const FileRequest& request)
{
    saveRequests.push_back(request);
    return takeAnswer(fileChoices);
}

std::optional<Rgb> FakePlatform::chooseColour()
{
    ++colourRequests;
    return takeAnswer(colourAnswers);
}

}  // namespace tilvero::testing
