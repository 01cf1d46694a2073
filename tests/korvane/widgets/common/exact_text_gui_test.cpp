#include "korvane/widgets/common/exact_text.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <initializer_list>
#include <string>

#include "support/qt_app.h"

// A name that is not UTF-8 goes into a field, is drawn there as best it can
// be, and comes out of it as the same bytes; valid text is what Qt makes of it.
namespace {

QString escaped(std::initializer_list<unsigned char> bytes) {
    QString out;
    for (const unsigned char b : bytes) out += QChar(static_cast<char16_t>(0xDC00 + b));
    return out;
}

}  // namespace

TEST(ExactText, BytesComeBackOutOfAFieldAsTheyWent) {
    kvtest::qt_app();
    QLineEdit field;
    const struct {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"", ""},
        {"/v/clip.mkv", "/v/clip.mkv"},
        {"Ünïcode 转换 🎬", QString::fromUtf8("Ünïcode 转换 🎬")},
        {"clip \xFF\xFE", "clip " + escaped({0xFF, 0xFE})},
        // Overlong, a surrogate, cut short.
        {"\xC0\xAF\xED\xB2\x80/a\xE2\x82", escaped({0xC0, 0xAF, 0xED, 0xB2, 0x80}) + "/a" + escaped({0xE2, 0x82})},
        {"é\x80🎬\xFF", QString::fromUtf8("é") + escaped({0x80}) + QString::fromUtf8("🎬") + escaped({0xFF})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(korvane::exact_qstring(c.bytes), c.shown);
        field.setText(korvane::exact_qstring(c.bytes));
        EXPECT_EQ(korvane::exact_bytes(field.text()), c.bytes);
    }
    // Lone surrogates that stand for no byte still read as text.
    EXPECT_EQ(korvane::exact_bytes(QString(QChar(0xD800)) + "a"), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(korvane::exact_bytes(QString("x") + QChar(0xDC41)), "x\xEF\xBF\xBD");
}
