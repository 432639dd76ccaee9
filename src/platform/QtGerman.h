#pragma once
// Qt's own texts in German: the file dialogs' "Suchen in", "Dateiname", "Abbrechen" and the other
// standard texts of Qt's dialogs come from Qt's German catalogue (Debian: qt6-translations-l10n).
class QCoreApplication;
class QTranslator;

namespace plat {

// Loads Qt's German catalogue from Qt's translations folder and installs it in `app` (which owns it).
// Returns the installed translator, or nullptr when the catalogue is missing or unreadable: Qt's own
// texts then stay English and nothing else changes.
QTranslator* installQtGerman(QCoreApplication& app);

}  // namespace plat
