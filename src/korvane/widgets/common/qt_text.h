#pragma once
// Texts at the widget edge: the program's UTF-8 texts as Qt's, and back.

#include <QString>

#include <string>
#include <string_view>

class QLineEdit;

namespace korvane {

inline QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string s(const QString& text) { return text.toStdString(); }

// A text in the interface language.
QString tq(std::string_view text);

// A field's text without blanks around it.
std::string trimmed(const QLineEdit* field);

}  // namespace korvane
