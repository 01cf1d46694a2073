#include "korvane/widgets/common/enabled_with.h"

#include <QEvent>
#include <QWidget>

namespace korvane {

namespace {

// Owned by the follower; Qt drops the filter from the leader when either goes.
class Follow : public QObject {
public:
    Follow(QWidget& leader, QWidget& follower) : QObject(&follower), follower_(follower) {
        leader.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) follower_.setEnabled(static_cast<QWidget*>(watched)->isEnabled());
        return false;
    }

private:
    QWidget& follower_;
};

}  // namespace

void enabled_with(QWidget& leader, QWidget& follower) {
    new Follow(leader, follower);
    follower.setEnabled(leader.isEnabled());
}

}  // namespace korvane
