/*
 * Lets the user edit one colour byte as separate parts and packs those parts into a byte again
 * when the dialog is accepted. The constructor splits the current byte into parts_, which is the
 * only record of the choice. A click on a swatch or the check box changes one part and then calls
 * showChoice, which redraws everything from parts_. The preview is computed from the same chosen()
 * that supplies the result, so it shows the byte that OK would return.
 */
#include "ui/qt/cell_pen_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <vector>

namespace tilvero {
namespace {

// The chosen swatch is framed in black or white, whichever stands out from
// its colour: a frame of one colour is lost on swatches near it (red on the
// machines' reds).
QString swatchStyle(Rgb c, bool chosen)
{
    // Weighted brightness in whole numbers: the weights add up to 1000, so the threshold is 128
    // scaled by 1000. Pure red gives 299 * 255 = 76245, below 128000, and gets a white frame;
    // yellow gives 225930 and gets a black one.
    const bool light = 299 * c.r + 587 * c.g + 114 * c.b >= 128 * 1000;
    return QStringLiteral("background-color: rgb(%1, %2, %3); border: %4px solid %5;")
        .arg(c.r)
        .arg(c.g)
        .arg(c.b)
        .arg(chosen ? 3 : 1)
        .arg(!chosen ? QStringLiteral("gray") : light ? QStringLiteral("black") : QStringLiteral("white"));
}

class CellPenDialog final : public QDialog {
public:
    CellPenDialog(QWidget* parent, CellColourModel model, std::uint8_t current, CharView view,
                  std::span<const std::uint8_t> c64Colours)
        : QDialog(parent), model_(model), view_(view), parts_(cellColourParts(model, current))
    {
        // Copies at most three colours; with a shorter span the remaining entries stay 0.
        std::copy_n(c64Colours.begin(), std::min(c64Colours.size(), c64Colours_.size()), c64Colours_.begin());
        setWindowTitle(QStringLiteral("Pen colour"));
        auto* layout = new QVBoxLayout(this);
        const bool spectrum = model == CellColourModel::Spectrum;
        // The ink: the C64's and the PC's 16 colours, the Spectrum's 8.
        addRow(layout, model == CellColourModel::C64 ? QStringLiteral("Colour") : spectrum ? QStringLiteral("Ink") : QStringLiteral("Foreground"),
               QStringLiteral("ink"), spectrum ? 8 : 16, &CellColourParts::ink, inks_);
        // Without this row papers_ stays empty, and the paper loop in showChoice does nothing.
        if (model != CellColourModel::C64)
            addRow(layout, spectrum ? QStringLiteral("Paper") : QStringLiteral("Background"), QStringLiteral("paper"), 8,
                   &CellColourParts::paper, papers_);
        if (spectrum) {
            bright_ = new QCheckBox(QStringLiteral("Bright"), this);
            bright_->setObjectName(QStringLiteral("bright"));
            bright_->setChecked(parts_.bright);
            // Connected after setChecked, which emits toggled when it changes the state:
            // showChoice would then run while preview_ is still null.
            connect(bright_, &QCheckBox::toggled, this, [this](bool on) {
                parts_.bright = on;
                showChoice();
            });
            layout->addWidget(bright_);
        }
        preview_ = new QLabel(QStringLiteral(" Aa "), this);
        preview_->setObjectName(QStringLiteral("preview"));
        preview_->setFixedHeight(24);
        layout->addWidget(preview_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // Has to come after the rows and the preview exist, as it styles them all.
        showChoice();
    }

    std::uint8_t chosen() const { return cellColourOf(model_, parts_); }

private:
    // A swatch's colour: the Spectrum's at the level BRIGHT gives.
    Rgb colourOf(int index) const
    {
        const auto palette = cellPalette(model_);
        const int level = model_ == CellColourModel::Spectrum && parts_.bright ? 8 : 0;
        // With BRIGHT on, Spectrum colour 2 is read from entry 10. The remainder keeps the index
        // inside the palette, which must not be empty.
        return palette[static_cast<std::size_t>(index + level) % palette.size()];
    }

    // The member pointer says which part a click writes, so one handler serves both rows. Buttons
    // are appended in index order, and showChoice relies on a button's position being its colour
    // number.
    void addRow(QVBoxLayout* layout, const QString& label, const QString& name, int count, int CellColourParts::*part,
                std::vector<QToolButton*>& buttons)
    {
        layout->addWidget(new QLabel(label, this));
        auto* grid = new QGridLayout;
        grid->setSpacing(1);
        for (int index = 0; index < count; ++index) {
            auto* button = new QToolButton(this);
            button->setObjectName(QStringLiteral("%1-%2").arg(name).arg(index));
            button->setFixedSize(20, 20);
            button->setToolTip(QString::number(index));
            // Eight to a row: index 11 lands in row 1, column 3.
            grid->addWidget(button, index / 8, index % 8);
            // Captures part and index by value, because the click comes long after this loop has
            // ended.
            connect(button, &QToolButton::clicked, this, [this, part, index] {
                parts_.*part = index;
                showChoice();
            });
            buttons.push_back(button);
        }
        layout->addLayout(grid);
    }

    // Restyles every swatch, not just the old and new choice, since BRIGHT changes the colours of
    // them all.
    void showChoice()
    {
        for (std::size_t i = 0; i < inks_.size(); ++i)
            inks_[i]->setStyleSheet(swatchStyle(colourOf(static_cast<int>(i)), parts_.ink == static_cast<int>(i)));
        for (std::size_t i = 0; i < papers_.size(); ++i)
            papers_[i]->setStyleSheet(swatchStyle(colourOf(static_cast<int>(i)), parts_.paper == static_cast<int>(i)));
        // As the map shows the pen: the C64's on $D021, a multicolour cell
        // in its own colour, pair 11's.
        const CellLook look = cellLook(model_, view_, chosen(), c64Colours_);
        const Rgb ink = look.colour[look.pairs ? 3 : 1], paper = look.colour[0];
        preview_->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3); background-color: rgb(%4, %5, %6);")
                                    .arg(ink.r)
                                    .arg(ink.g)
                                    .arg(ink.b)
                                    .arg(paper.r)
                                    .arg(paper.g)
                                    .arg(paper.b));
    }

    CellColourModel model_;
    CharView view_;
    std::array<std::uint8_t, 3> c64Colours_{};
    CellColourParts parts_;
    // Not owning: the buttons are children of the dialog, which deletes them.
    std::vector<QToolButton*> inks_, papers_;
    QCheckBox* bright_ = nullptr;
    QLabel* preview_ = nullptr;
};

}  // namespace

std::optional<std::uint8_t> runCellPenDialog(QWidget* parent, CellColourModel model, std::uint8_t current,
                                             CharView view, std::span<const std::uint8_t> c64Colours)
{
    // No dialog appears for this model, and the caller gets the same empty result as for a cancel.
    if (model == CellColourModel::None)
        return std::nullopt;
    CellPenDialog dialog(parent, model, current, view, c64Colours);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

}  // namespace tilvero
