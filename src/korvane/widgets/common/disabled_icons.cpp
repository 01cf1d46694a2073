#include "korvane/widgets/common/disabled_icons.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>

namespace korvane {

namespace {

// A faded icon still shows its shape, a third as strong as the enabled one.
constexpr double disabled_opacity = 0.35;
constexpr const char* installed_property = "korvane_disabled_icon_style";

}  // namespace

QPixmap DisabledIconStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                               const QStyleOption* option) const {
    if (mode != QIcon::Disabled) return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
    const QPixmap grey = QProxyStyle::generatedIconPixmap(mode, pixmap, option);
    QPixmap faded(grey.size());
    faded.setDevicePixelRatio(grey.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(disabled_opacity);
    painter.drawPixmap(0, 0, grey);
    return faded;
}

void use_disabled_icon_style() {
    if (!qApp || qApp->property(installed_property).toBool()) return;
    // Over the style the application runs with (a platform's own, or Fusion).
    QApplication::setStyle(new DisabledIconStyle(QStyleFactory::create(QApplication::style()->name())));
    qApp->setProperty(installed_property, true);
}

}  // namespace korvane
