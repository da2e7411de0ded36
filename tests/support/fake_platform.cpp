#include "tests/support/fake_platform.h"

namespace tilvero::testing {

bool FakePlatform::askYesNo(std::string_view title, std::string_view text)
{
    questions.push_back({std::string(title), std::string(text)});
    if (yesNoAnswers.empty())
        return false;
    bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
}

FileChoice FakePlatform::openRequester(const FileRequest& request)
{
    openRequests.push_back(request);
    if (fileChoices.empty())
        return {};
    FileChoice c = fileChoices.front();
    fileChoices.pop_front();
    return c;
}

FileChoice FakePlatform::saveRequester(const FileRequest& request)
{
    saveRequests.push_back(request);
    if (fileChoices.empty())
        return {};
    FileChoice c = fileChoices.front();
    fileChoices.pop_front();
    return c;
}

std::optional<Rgb> FakePlatform::chooseColour()
{
    ++colourRequests;
    if (colourAnswers.empty())
        return std::nullopt;
    auto c = colourAnswers.front();
    colourAnswers.pop_front();
    return c;
}

}  // namespace tilvero::testing
