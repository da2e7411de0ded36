/*
 * Lets the user edit a copy of the current colour choices and hands it back only if the dialog is
 * accepted. Choosing a slot asks slotTakesEntry about each entry on show and enables or greys its
 * button; clicking an enabled one stores the entry for that slot and refreshes the samples beside
 * the slots. The slot number is at once the radio button's id and the index into the choices and
 * the samples, so these must stay in step.
 */
#include "ui/qt/palette_dialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/qt/text.h"

namespace tilvero {
namespace {

// Used for the samples beside the slots, which are never disabled, so they need no greyed look.
QString swatchStyle(Rgb c)
{
    return QStringLiteral("background-color: rgb(%1, %2, %3); border: 1px solid gray;").arg(c.r).arg(c.g).arg(c.b);
}

// An entry of the palette, painted by itself: a style sheet's background
// looks the same greyed or not. One the chosen slot cannot take is washed
// out toward the window's colour and crossed through.
class Swatch final : public QToolButton {
public:
    Swatch(Rgb colour, QWidget* parent) : QToolButton(parent), colour_(colour.r, colour.g, colour.b) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A one-pixel outline reaches one pixel past the rectangle's width and height; without the
        // adjustment the right and bottom edges would fall outside the button.
        const QRect frame = rect().adjusted(0, 0, -1, -1);
        if (isEnabled()) {
            p.fillRect(rect(), colour_);
            // The base class paints nothing here, so the outline's colour is the one sign of
            // keyboard focus.
            p.setPen(hasFocus() ? palette().color(QPalette::Highlight) : QColor(Qt::gray));
            p.drawRect(frame);
            return;
        }
        const QColor window = palette().color(QPalette::Window);
        // One part colour to two parts window: on a window level of 240, a component of 255
        // becomes 245 and one of 0 becomes 160.
        p.fillRect(rect(), QColor((colour_.red() + 2 * window.red()) / 3, (colour_.green() + 2 * window.green()) / 3,
                                  (colour_.blue() + 2 * window.blue()) / 3));
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.drawLine(frame.topLeft(), frame.bottomRight());
        p.drawLine(frame.topRight(), frame.bottomLeft());
        p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        p.drawRect(frame);
    }

private:
    QColor colour_;
};

class MachineColoursDialog final : public QDialog {
public:
    // The number of rows comes from the size of current, so it must hold one entry for each slot
    // of the machine; runMachineColoursDialog checks that beforehand.
    MachineColoursDialog(QWidget* parent, Machine machine, std::span<const std::uint8_t> current)
        : QDialog(parent), machine_(machine), palette_(machinePalette(machine)), chosen_(current.begin(), current.end())
    {
        setWindowTitle(QStringLiteral("Colours"));
        auto* layout = new QVBoxLayout(this);
        auto* slotRows = new QGridLayout;
        slotGroup_ = new QButtonGroup(this);
        for (int slot = 0; slot < static_cast<int>(chosen_.size()); ++slot) {
            auto* button = new QRadioButton(eightBitToQString(colourSlotName(machine, slot)), this);
            button->setObjectName(QStringLiteral("slot-%1").arg(slot));
            slotGroup_->addButton(button, slot);
            auto* swatch = new QLabel(this);
            swatch->setFixedSize(32, 16);
            swatches_.push_back(swatch);
            slotRows->addWidget(button, slot, 0);
            slotRows->addWidget(swatch, slot, 1);
        }
        layout->addLayout(slotRows);

        // The Atari's registers as the machine lays them out: hue across,
        // luminance down; the C64's 16 colours in two rows.
        auto* grid = new QGridLayout;
        grid->setSpacing(1);
        const int columns = machine == Machine::Atari ? 16 : 8;
        for (int entry = 0; entry < static_cast<int>(palette_.size()); ++entry) {
            // Odd entries get no button, as they would land on the same cell as the even entry
            // below them. A slot that already holds an odd value keeps it until another entry is
            // given.
            if (machine == Machine::Atari && entry % 2)
                continue;
            auto* button = new Swatch(palette_[entry], this);
            button->setObjectName(QStringLiteral("entry-%1").arg(entry));
            button->setFixedSize(20, 20);
            // Decimal, then at least two hexadecimal digits: entry 10 reads "10 ($0A)".
            button->setToolTip(QStringLiteral("%1 ($%2)").arg(entry).arg(entry, 2, 16, QChar('0')).toUpper());
            // The high four bits choose the column and bits 1 to 3 the row. Atari entry 52 ($34)
            // gives 3 + 16 * 2 = 35, so row 2, column 3; entry 9 of the C64 goes to row 1, column
            // 1.
            const int at = machine == Machine::Atari ? (entry >> 4) + 16 * ((entry >> 1) & 7) : entry;
            grid->addWidget(button, at / columns, at % columns);
            connect(button, &QToolButton::clicked, this, [this, entry] { give(entry); });
            entries_.push_back({entry, button});
        }
        layout->addLayout(grid);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // A change of slot toggles two buttons, the old one off and the new one on; the entries
        // are worked out again just for the second.
        connect(slotGroup_, &QButtonGroup::idToggled, this, [this](int, bool on) {
            if (on)
                showEntries();
        });
        // Without a checked slot checkedId() is -1 and give ignores every click, so the dialog
        // opens with the first one chosen.
        if (auto* first = slotGroup_->button(0))
            first->setChecked(true);
        showSwatches();
        showEntries();
    }

    const std::vector<std::uint8_t>& chosen() const { return chosen_; }

private:
    void give(int entry)
    {
        const int slot = slotGroup_->checkedId();
        // The same test greys the buttons; repeated here, it keeps the stored choice valid
        // whatever calls this. The cast below holds entries up to 255.
        if (slot < 0 || !slotTakesEntry(machine_, slot, entry))
            return;
        chosen_[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(entry);
        showSwatches();
    }
    void showSwatches()
    {
        // The remainder keeps a stored value past the palette's end from reading outside it: with
        // 16 colours, 27 is shown as entry 11, while the stored value stays 27. The palette must
        // not be empty.
        for (std::size_t slot = 0; slot < swatches_.size(); ++slot)
            swatches_[slot]->setStyleSheet(swatchStyle(palette_[chosen_[slot] % palette_.size()]));
    }
    void showEntries()
    {
        const int slot = slotGroup_->checkedId();
        for (const auto& [entry, button] : entries_)
            button->setEnabled(slotTakesEntry(machine_, slot, entry));
    }

    Machine machine_;
    // A view, not a copy: the colours behind it must outlive the dialog.
    std::span<const Rgb> palette_;
    std::vector<std::uint8_t> chosen_;
    QButtonGroup* slotGroup_ = nullptr;
    std::vector<QLabel*> swatches_;
    // Each button with its entry number, since the position in this list is not the entry on the
    // Atari: the second button is entry 2.
    std::vector<std::pair<int, Swatch*>> entries_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> runMachineColoursDialog(QWidget* parent, Machine machine,
                                                                 std::span<const std::uint8_t> current)
{
    // A wrong number of entries gives the same empty result as Cancel, without the dialog being
    // shown.
    if (current.size() != static_cast<std::size_t>(colourSlotCount(machine)))
        return std::nullopt;
    MachineColoursDialog dialog(parent, machine, current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Copied into the result before the dialog, which owns the vector, is destroyed.
    return dialog.chosen();
}

}  // namespace tilvero
