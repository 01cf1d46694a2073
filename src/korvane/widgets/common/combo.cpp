#include "korvane/widgets/common/combo.h"

#include <QAbstractItemView>
#include <QEvent>

namespace korvane {

Combo::Combo(QWidget* parent) : QComboBox(parent) {}

QSize Combo::sizeHint() const {
    hinted_ = true;
    return QComboBox::sizeHint();
}

bool Combo::has_list() const { return findChild<QAbstractItemView*>() != nullptr; }

void Combo::widen_list(int width) {
    list_width_ = width;
    if (has_list()) apply_list_width();
}

void Combo::apply_list_width() {
    if (list_width_ > view()->width()) view()->setFixedWidth(list_width_);
    list_width_ = 0;
}

void Combo::showPopup() {
    if (list_width_) apply_list_width();
    QComboBox::showPopup();
}

void Combo::changeEvent(QEvent* event) {
    // An editable combo's field is placed anew by QComboBox's handling.
    if (event->type() == QEvent::FontChange && !hinted_ && !isEditable() && !has_list()) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

}  // namespace korvane
