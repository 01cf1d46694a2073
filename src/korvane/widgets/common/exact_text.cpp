/*
 * Turns bytes into a QString and back by giving each undecodable byte a code unit of its own.
 * Decoding copies valid runs in bulk and puts the escapes between them; encoding joins surrogate
 * pairs first, then turns escapes back into bytes.
 */
#include "korvane/widgets/common/exact_text.h"

#include "tarvik/utf8.h"

namespace korvane {

namespace {

// Byte 0xE9 becomes 0xDCE9, and subtracting the base gives 0xE9 back.
constexpr char16_t escape_base = 0xDC00;  // + a byte of 0x80 to 0xFF

}  // namespace

QString exact_qstring(std::string_view bytes) {
    if (tarvik::utf8::is_valid(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t run = 0;  // where the current valid run began
    const auto flush = [&](std::size_t end) {
        out += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(end - run));
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const auto unit = tarvik::utf8::decode(bytes, i);
        if (!unit.valid()) {
            // The valid text before the stray byte has to go out first to keep the order.
            flush(i);
            // Only bytes from 0x80 on can be invalid.
            out += QChar(static_cast<char16_t>(escape_base + static_cast<unsigned char>(bytes[i])));
            run = i + 1;
        }
        i += unit.length;
    }
    flush(bytes.size());
    return out;
}

std::string exact_bytes(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Pairs are tested before escapes because a real character's low half can lie in the
        // escape range: U+1F480 is 0xD83D 0xDC80, and its second unit must not become the byte
        // 0x80.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            tarvik::utf8::append(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= escape_base + 0x80 && unit <= escape_base + 0xFF) {
            out += static_cast<char>(unit - escape_base);
        } else {
            tarvik::utf8::append(out, unit);  // a lone surrogate writes U+FFFD
        }
    }
    return out;
}

}  // namespace korvane
