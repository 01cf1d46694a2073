#include "korvane/widgets/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <array>
#include <utility>

#include "tarvik/log.h"

namespace korvane {

std::optional<QString> qt_locale_name(std::string_view language) {
    // Portuguese is Brazilian: the only Portuguese Qt ships.
    static constexpr std::array<std::pair<std::string_view, const char*>, 13> locales{{
        {"deu", "de"}, {"fra", "fr"}, {"ita", "it"}, {"spa", "es"}, {"chs", "zh_CN"}, {"rus", "ru"}, {"jpn", "ja"},
        {"pol", "pl"}, {"swe", "sv"}, {"por", "pt_BR"}, {"ukr", "uk"}, {"kor", "ko"}, {"ron", "ro"},
    }};
    for (const auto& [code, locale] : locales)
        if (code == language) return QString::fromLatin1(locale);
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
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

}  // namespace korvane
