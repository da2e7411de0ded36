#include "ui/qt/dialogs.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/qt/text.h"

namespace tilvero {

QStringList nameFiltersFor(std::string_view patterns)
{
    const QStringList parts = eightBitToQString(patterns).split('|');
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString label = parts[i];
        QString pattern = i + 1 < parts.size() ? parts[i + 1] : QString();
        pattern.replace(';', ' ');
        if (pattern.trimmed().isEmpty())
            pattern = label.startsWith('.') && !label.contains(' ') && !label.contains('*') ? "*" + label
                                                                                             : QStringLiteral("*");
        if (label.isEmpty() && pattern.isEmpty())
            continue;
        filters.append(label + " (" + pattern.trimmed() + ")");
    }
    return filters;
}

std::pair<QString, QString> splitDefaultPath(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    if (cut < 0)
        return {QString(), path};
    return {path.left(cut + 1), path.mid(cut + 1)};
}

void showMessageBox(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool askYesNoBox(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

FileChoice runFileRequester(QWidget* parent, const FileRequest& request, bool save)
{
    usePrivateDialogSettings();
    QFileDialog dialog(parent, eightBitToQString(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);  // the labels carry their patterns
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name that does not exist is accepted; the load then reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = nameFiltersFor(request.patterns);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());

    const auto [directory, name] = splitDefaultPath(QFile::decodeName(QByteArray::fromStdString(request.defaultPath)));
    if (!directory.isEmpty())
        dialog.setDirectory(directory);
    if (!name.isEmpty())
        dialog.selectFile(name);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    FileChoice choice;
    choice.path = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    // With the details hidden the dialog may answer with the label alone.
    const QString selected = dialog.selectedNameFilter();
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (filters[i] == selected || filters[i].left(filters[i].lastIndexOf(QLatin1String(" ("))) == selected) {
            choice.patternIndex = int(i);
            break;
        }
    return choice;
}

std::optional<Rgb> runColourChooser(QWidget* parent)
{
    usePrivateDialogSettings();
    QColorDialog dialog(Qt::black, parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QColor c = dialog.selectedColor();
    return Rgb{std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
}

}  // namespace tilvero
