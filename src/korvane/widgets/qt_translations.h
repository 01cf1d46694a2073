#pragma once
// Qt's own texts (the file dialog, the standard buttons, shortcut names) in
// the interface language, from the translations Qt ships (qtbase_<locale>.qm).

#include <QString>

#include <optional>
#include <string_view>

class QCoreApplication;
class QTranslator;

namespace korvane {

// The Qt locale of an interface language code; nothing for English, whose
// texts Qt already has, and for a code it does not know.
std::optional<QString> qt_locale_name(std::string_view language);

// Loads and installs Qt's translation for `language` from `folder` (Qt's own
// translations folder when empty), owned by `app`; nothing when there is none.
QTranslator* install_qt_translations(QCoreApplication& app, std::string_view language, const QString& folder = {});

}  // namespace korvane
