// Scripted stand-ins for the clipboard, the user and the editor host: they record what
// the code under test asked for and answer from queues the test fills.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/host.h"

namespace tilvero::testing {

// The next scripted answer, or the fallback once the script has run out.
template <class T>
T takeAnswer(std::deque<T>& script, T fallback = T{})
{
    if (script.empty())
        return fallback;
    T answer = std::move(script.front());
    script.pop_front();
    return answer;
}

struct Message {
    std::string title;
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
};

class FakeClipboard : public ClipboardPort {
public:
    std::uint32_t registerFormat(std::string_view name) override;
    bool open() override;
    void close() override;
    bool hasData(std::uint32_t format) override;
    std::optional<std::vector<std::uint8_t>> data(std::uint32_t format) override;
    void setData(std::uint32_t format, const std::vector<std::uint8_t>& bytes) override;
    void setData(std::span<const ClipboardItem> items, std::span<const std::uint32_t> withdrawn) override;
    // The name a format was registered under, empty for another id.
    std::string nameOf(std::uint32_t format) const;

    bool registrationFails = false;
    bool openFails = false;
    bool isOpen = false;
    int opens = 0;
    int closes = 0;
    int formatQueries = 0;  // hasData calls
    int dataReads = 0;      // data calls
    std::map<std::string, std::uint32_t> names;
    std::map<std::uint32_t, std::vector<std::uint8_t>> blocks;
    int copies = 0;  // setData calls of either kind
};

// The user's side of the port, for either the editor host or the toolkit:
// records every question and requester, answers from the scripts.
template <class Port>
class ScriptedUser : public Port {
public:
    void messageBox(std::string_view title, std::string_view text, std::string_view path = {}) override
    {
        messages.push_back({std::string(title), std::string(text) + std::string(path)});
    }
    bool askYesNo(std::string_view title, std::string_view text) override
    {
        questions.push_back({std::string(title), std::string(text)});
        if (whileAsking)
            whileAsking();
        return takeAnswer(yesNoAnswers, false);
    }
    FileChoice openRequester(const FileRequest& request) override
    {
        openRequests.push_back(request);
        return takeAnswer(fileChoices);
    }
    FileChoice saveRequester(const FileRequest& request) override
    {
        saveRequests.push_back(request);
        return takeAnswer(fileChoices);
    }
    ClipboardPort& clipboard() override { return clipboardFake; }
    void betweenSizeAndRead() override
    {
        if (onBetweenSizeAndRead)
            onBetweenSizeAndRead();
    }

    std::vector<Message> messages;
    std::vector<Message> questions;
    std::deque<bool> yesNoAnswers;           // empty: answers No
    // Runs while a question is open, as a toolkit's own loop inside a modal
    // box hands on the events that arrive meanwhile.
    std::function<void()> whileAsking;
    std::vector<FileRequest> openRequests;
    std::vector<FileRequest> saveRequests;
    std::deque<FileChoice> fileChoices;      // empty: the user cancels
    FakeClipboard clipboardFake;
    // Changes the file a load has just measured, before it is read.
    std::function<void()> onBetweenSizeAndRead;
};

class FakeHost : public ScriptedUser<EditorHost> {
public:
    void refreshCharset() override { ++refreshes; }
    void redrawMap() override { ++mapRedraws; }
    void updateRangeLabels() override { ++labelUpdates; }
    void showRangeTrackBars() override { ++trackBarShows; }
    void showDragMode() override { ++dragModeShows; }
    void showMapGrid() override { ++gridShows; }
    void showMapSize() override { ++mapSizeShows; }

    int refreshes = 0;
    int mapRedraws = 0;
    int labelUpdates = 0;
    int trackBarShows = 0;
    int dragModeShows = 0;
    int gridShows = 0;
    int mapSizeShows = 0;
};

}  // namespace tilvero::testing
