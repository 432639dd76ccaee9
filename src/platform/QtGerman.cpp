/*
 * Loads Qt's German translation catalogue and installs it in the application, which owns the
 * translator. If loading or installing fails, the translator is deleted and nullptr is returned.
 */
#include "platform/QtGerman.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace plat {

QTranslator* installQtGerman(QCoreApplication& app) {
    auto* t = new QTranslator(&app);
    if (!t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(t)) {
        delete t;
        return nullptr;
    }
    return t;
}

}  // namespace plat
