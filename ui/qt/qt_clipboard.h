// The clipboard port over QClipboard. A registered format is a MIME type of
// the same name, so every instance of the editor finds the others' glyphs.
#pragma once

#include <QString>
#include <vector>

#include "core/host.h"

namespace tilvero {

class QtClipboard final : public ClipboardPort {
public:
    std::uint32_t registerFormat(std::string_view name) override;
    // Qt has no failing open: the clipboard is always there.
    bool open() override { return true; }
    void close() override {}
    bool hasData(std::uint32_t format) override;
    std::optional<std::vector<std::uint8_t>> data(std::uint32_t format) override;
    void setData(std::uint32_t format, const std::vector<std::uint8_t>& bytes) override;

    // The MIME type of a registered format, empty for an unknown id.
    QString mimeType(std::uint32_t format) const;

private:
    std::vector<QString> names_;  // id = index + 1
};

}  // namespace tilvero
