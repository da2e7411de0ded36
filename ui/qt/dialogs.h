// The modal exchanges with the user: message boxes, file requesters and the
// colour chooser, with the editor's 8-bit texts and byte paths.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "core/editor_state.h"
#include "core/host.h"

class QWidget;

namespace tilvero {

// Qt's widget dialogs keep a history in a QtProject settings file of the
// user's config directory. Nothing may outlive a run, so before the first
// dialog the user-scope settings path is pointed at a private temporary
// directory, removed when the process ends. Returns that
// directory (empty when none could be made; the settings then go nowhere).
// The directory lies in TMPDIR when that is an absolute, writable
// directory, else in /tmp, and nowhere else.
QString usePrivateDialogSettings();
// Removes this user's dialog directories whose process has ended.
void removeStaleDialogFolders();
// Removes this run's directory now, for a process about to end without its
// exit handlers.
void removePrivateDialogFolder();

// Qt name filters from a pattern list "label|pattern|label|pattern...". Each
// filter is "label (patterns)" and the dialog shows the label alone; a
// trailing label without a pattern (".bmp") matches the files it names.
QStringList nameFiltersFor(std::string_view patterns);

// The default path split at its last '/' or '\': directory and proposed name.
std::pair<QString, QString> splitDefaultPath(const QString& path);

// A folder Qt cannot name, given to the requester as a link Qt can name.
struct FolderAlias {
    QString shown;      // the link's path
    std::string bytes;  // the folder's
};

// The bytes of the path a requester answered with (as Qt shows it): a path
// under the alias is taken back to the folder, and each name Qt could not
// show as it is becomes the directory entry it stands for; of several alike,
// the one on defaultPath.
std::string chosenPathBytes(const QString& answer, const std::string& defaultPath, const FolderAlias& alias = {});

void showMessageBox(QWidget* parent, const QString& title, const QString& text);
bool askYesNoBox(QWidget* parent, const QString& title, const QString& text);
FileChoice runFileRequester(QWidget* parent, const FileRequest& request, bool save);
std::optional<Rgb> runColourChooser(QWidget* parent);

}  // namespace tilvero
