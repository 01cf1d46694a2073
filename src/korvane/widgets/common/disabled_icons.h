#pragma once
// Disabled icons that look disabled. Qt draws a disabled icon by mapping its
// pixels onto a grey ramp from black through the window colour to white, so
// the themes' white icons stay white: a disabled arrow beside an enabled one
// looked the same in "rezu" and "dark". The application's style draws a
// disabled icon greyed and faded instead, in every theme.

#include <QProxyStyle>

namespace korvane {

class DisabledIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const override;
};

// Makes DisabledIconStyle the application's style, over the style it has;
// once per application.
void use_disabled_icon_style();

}  // namespace korvane
