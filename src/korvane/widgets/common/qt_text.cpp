/*
 * Translates a text before converting it to Qt's string; strips a field's text after converting it
 * to UTF-8.
 */
#include "korvane/widgets/common/qt_text.h"

#include <QLineEdit>

#include "korvane/base/language.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

QString tq(std::string_view text) { return q(t(text)); }

std::string trimmed(const QLineEdit* field) { return std::string(tarvik::text::strip(field->text().toStdString())); }

}  // namespace korvane
