// Qt's own texts in the interface language: the standard buttons and the file
// dialog's captions, from the translations the system's Qt ships.
#include "korvane/widgets/qt_translations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/base/language.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

// Installed for one check only: each language's texts are looked at alone.
struct Installed {
    QTranslator* translator;
    ~Installed() {
        if (!translator) return;
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
};

struct Texts {
    std::string close, cancel, look_in;
};

Texts texts_now() {
    QDialogButtonBox box(QDialogButtonBox::Close | QDialogButtonBox::Cancel);
    return {box.button(QDialogButtonBox::Close)->text().toStdString(),
            box.button(QDialogButtonBox::Cancel)->text().toStdString(),
            QCoreApplication::translate("QFileDialog", "Look in:").toStdString()};
}

}  // namespace

// Every interface language for which the system's Qt has its texts.
TEST(QtTranslations, StandardButtonsAndTheFileDialogFollowTheLanguage) {
    kvtest::qt_app();
    struct Case {
        const char* language;
        Texts texts;
    };
    const Case cases[] = {
        {"deu", {"Schließen", "Abbrechen", "Suchen in:"}},
        {"fra", {"Fermer", "Annuler", "Voir dans :"}},
        {"ita", {"Chiudi", "Annulla", "Cerca in:"}},
        {"spa", {"Cerrar", "Cancelar", "Ver en:"}},
        {"chs", {"关闭", "取消", "查找范围："}},
        {"rus", {"Закрыть", "Отмена", "Перейти к:"}},
        {"jpn", {"閉じる", "キャンセル", "アドレス:"}},
        {"pol", {"Zamknij", "Anuluj", "Szukaj w:"}},
        // Brazilian: the only Portuguese Qt ships.
        {"por", {"Fechar", "Cancelar", "Procurar em:"}},
        {"ukr", {"Закрити", "Скасувати", "Перегляд в:"}},
        {"kor", {"닫기", "취소", "다음에서 찾기:"}},
    };
    for (const auto& c : cases) {
        Installed installed{korvane::install_qt_translations(*qApp, c.language)};
        ASSERT_NE(installed.translator, nullptr) << c.language;
        const Texts now = texts_now();
        EXPECT_EQ(now.close, c.texts.close) << c.language;
        EXPECT_EQ(now.cancel, c.texts.cancel) << c.language;
        EXPECT_EQ(now.look_in, c.texts.look_in) << c.language;
    }
    EXPECT_EQ(texts_now().close, "Close");
}

TEST(QtTranslations, EnglishAndAMissingFileInstallNothing) {
    kvtest::qt_app();
    kvtest::TempDir empty("qt_translations");
    for (const auto& [language, folder] : {std::pair{"eng", QString()}, std::pair{"xyz", QString()},
                                           std::pair{"deu", QString::fromStdString(empty.path().string())}}) {
        Installed installed{korvane::install_qt_translations(*qApp, language, folder)};
        EXPECT_EQ(installed.translator, nullptr) << language;
        EXPECT_EQ(texts_now().close, "Close") << language;
    }
    EXPECT_TRUE(qApp->findChildren<QTranslator*>().isEmpty());
}

// Over the interface languages themselves, so a language added there is
// checked too: each but English has a Qt locale of that very language, as
// the ISO 639 code names it. Simplified Chinese's code is not ISO's, and the
// only Portuguese Qt ships is Brazil's: those two by their exact locale.
TEST(QtTranslations, EveryInterfaceLanguageButEnglishHasALocaleOfThatLanguage) {
    const std::map<std::string_view, QString> exact = {{"chs", "zh_CN"}, {"por", "pt_BR"}};
    for (const std::string_view code : korvane::supported_languages) {
        const auto locale = korvane::qt_locale_name(code);
        if (code == "eng") {
            EXPECT_EQ(locale, std::nullopt);
            continue;
        }
        if (!locale) {
            ADD_FAILURE() << code << " has no locale";
            continue;
        }
        if (const auto it = exact.find(code); it != exact.end()) {
            EXPECT_EQ(*locale, it->second) << code;
            continue;
        }
        const QLocale::Language named =
            QLocale::codeToLanguage(QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size())),
                                    QLocale::ISO639Alpha3);
        EXPECT_NE(named, QLocale::AnyLanguage) << code << " is no ISO 639 code";
        EXPECT_EQ(QLocale(*locale).language(), named) << code << " as " << locale->toStdString();
    }
    EXPECT_EQ(korvane::qt_locale_name("xyz"), std::nullopt);
}
