/*
 * Turns an interface language code into a Qt locale and, when there is one, loads the matching
 * qtbase translation and installs it on the application. A code without a locale ends the work
 * before a translator is allocated.
 */
#include "korvane/widgets/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "korvane/base/language.h"
#include "tarvik/log.h"

namespace korvane {

std::optional<QString> qt_locale_name(std::string_view language) {
    // Qt's own texts are English already.
    if (language == "eng") return std::nullopt;
    // A known code whose locale is empty is passed over too, so it ends as nothing, just like an
    // unknown code.
    for (const auto& [code, locale] : interface_languages)
        if (code == language && !locale.empty())
            return QString::fromLatin1(locale.data(), static_cast<qsizetype>(locale.size()));
    return std::nullopt;
}

QTranslator* install_qt_translations(QCoreApplication& app, std::string_view language, const QString& folder) {
    const auto locale = qt_locale_name(language);
    if (!locale) return nullptr;
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(&app);
    // The locale's own file, else its language's (pt_BR, then pt).
    if (!translator->load(QLocale(*locale), QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
        tarvik::logging::get_logger("korvane").debug("No Qt translations for " + locale->toStdString() + " in " +
                                                     from.toStdString());
        // Deleted here because its parent would otherwise keep the unloaded translator until the
        // application object goes.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

}  // namespace korvane
