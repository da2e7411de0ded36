#include "ui/qt/dialogs.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_io.h"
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

namespace {

// The entries of a directory (given as bytes, "" for the current one) that
// Qt shows under the name shown, or that the editor shows so (with \xE9).
std::vector<std::string> entriesShownAs(const std::string& directory, const QString& shown)
{
    std::vector<std::string> found;
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!listing)
        return found;
    while (const dirent* entry = ::readdir(listing))
        if (QFile::decodeName(entry->d_name) == shown || fileNameToQString(entry->d_name) == shown)
            found.emplace_back(entry->d_name);
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string chosenPathBytes(const QString& answer, const std::string& defaultPath, const FolderAlias& alias)
{
    // Qt names files through QFile::decodeName, which turns every byte that
    // is not UTF-8 into U+FFFD, and its list leaves such files out; the user
    // may type them as the editor's messages show them, lat\xE9.fnt. A name
    // that is no entry itself is looked up among the real entries of the
    // directory before it, as Qt or the editor would show them. Any other
    // name stands for its own bytes.
    QString rest = answer;
    std::string path;
    if (!alias.shown.isEmpty() && (answer == alias.shown || answer.startsWith(alias.shown + QLatin1Char('/')))) {
        path = alias.bytes;
        rest = answer.mid(alias.shown.size());
        if (rest.isEmpty())
            return path;
        rest.remove(0, 1);
        if (path.empty() || path.back() != '/')
            path += '/';
    }
    const QStringList parts = rest.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += '/';
        const QString& part = parts[i];
        std::string bytes = QFile::encodeName(part).toStdString();
        const bool mayStandForAnother =
            part.contains(QChar::ReplacementCharacter) || part.contains(QLatin1String("\\x"));
        struct stat st {};
        if (mayStandForAnother && ::lstat((path + bytes).c_str(), &st) != 0) {
            const std::vector<std::string> entries = entriesShownAs(path, part);
            if (!entries.empty()) {
                // Of several alike, the one the requester was opened on.
                bytes = entries.front();
                for (const std::string& entry : entries) {
                    const std::string candidate = path + entry;
                    if (defaultPath.compare(0, candidate.size(), candidate) == 0 &&
                        (defaultPath.size() == candidate.size() || defaultPath[candidate.size()] == '/'))
                        bytes = entry;
                }
            }
        }
        path += bytes;
    }
    return path;
}

namespace {

// The file requester, answering with the bytes of the chosen path. The open
// requester takes an answer only in a directory that exists; the file itself
// need not.
class FileRequester : public QFileDialog {
public:
    FileRequester(QWidget* parent, const QString& title, std::string defaultPath, FolderAlias alias)
        : QFileDialog(parent, title), defaultPath_(std::move(defaultPath)), alias_(std::move(alias))
    {
    }
    std::string chosenPath() const
    {
        const QStringList files = selectedFiles();
        return files.isEmpty() ? std::string() : chosenPathBytes(files.first(), defaultPath_, alias_);
    }
    void accept() override
    {
        if (acceptMode() == AcceptOpen) {
            const std::string chosen = chosenPath();
            if (!chosen.empty() && !isDirectory(directoryPart(chosen)))
                return;  // stays open, as for any name it cannot take
        }
        QFileDialog::accept();
    }

private:
    std::string defaultPath_;
    FolderAlias alias_;
};

}  // namespace

FileChoice runFileRequester(QWidget* parent, const FileRequest& request, bool save)
{
    const QString privateDir = usePrivateDialogSettings();
    // Qt cannot name a folder whose name is not UTF-8: it would open on the
    // nearest folder it can name, and a save would land there. It is given a
    // link to the folder instead, named as the folder shows, and answers under
    // the link are taken back to the folder's bytes. The link goes with the requester.
    const std::string folder = directoryPart(request.defaultPath);
    const QString shownDefault = QFile::decodeName(QByteArray::fromStdString(request.defaultPath));
    auto [directory, name] = splitDefaultPath(shownDefault);
    // The link itself is removed first, so nothing can ever reach through it.
    struct LinkHome {
        std::optional<QTemporaryDir> dir;
        QByteArray link;
        ~LinkHome()
        {
            if (!link.isEmpty())
                ::unlink(link.constData());
        }
    } linkHome;
    FolderAlias alias;
    if (!folder.empty() && QFile::encodeName(directory).toStdString() != folder && isDirectory(folder)) {
        std::string bare = folder;
        while (bare.size() > 1 && bare.back() == '/')
            bare.pop_back();
        const std::string last = bare.substr(bare.rfind('/') == std::string::npos ? 0 : bare.rfind('/') + 1);
        // Beside the dialogs' private settings, which go as they go.
        linkHome.dir.emplace((privateDir.isEmpty() ? QDir::tempPath() + "/tilvero" : privateDir + '/') + "folder-XXXXXX");
        const QString link = linkHome.dir->path() + '/' + fileNameToQString(last);
        if (linkHome.dir->isValid() && ::symlink(bare.c_str(), QFile::encodeName(link).constData()) == 0) {
            linkHome.link = QFile::encodeName(link);
            alias = {link, bare};
            directory = link + '/';
        }
    }

    FileRequester dialog(parent, eightBitToQString(request.title), request.defaultPath, alias);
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

    if (!directory.isEmpty())
        dialog.setDirectory(directory);
    if (!name.isEmpty())
        dialog.selectFile(name);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    FileChoice choice;
    choice.path = dialog.chosenPath();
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
