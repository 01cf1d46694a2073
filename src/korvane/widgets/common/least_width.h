#pragma once
// How controls give way to their texts, so that a translation (or a label
// changed at run time, such as "Resume Encode") is never cut off:
// - AtLeast: a control whose given width is its least width; a text that
//   needs more gets it. The layout asks the control, so the width follows the
//   font and style sheet it is drawn with, not the ones it was built under.
// - WrappingLabel: a caption on one line where its row has room, wrapped
//   where it has not.
// - keep_least_size: a window's given least size as a floor under its layout's.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSizePolicy>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "korvane/widgets/common/text_fit.h"

namespace korvane {

enum class Least {
    Width,  // this wide, wider only for the text (where a fixed width was given)
    Grow,   // at least this wide; the layout may give it more
};

template <class Base>
class AtLeast : public Base {
public:
    template <class... Args>
    AtLeast(int least, Least kind, Args&&... args) : Base(std::forward<Args>(args)...), least_(least), kind_(kind) {
        if (kind_ == Least::Width) Base::setSizePolicy(QSizePolicy::Fixed, Base::sizePolicy().verticalPolicy());
        // Items added later (a new source's tracks, a translated text) count too.
        if constexpr (std::is_base_of_v<QComboBox, Base>) Base::setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }

    // Every text the control shows in turn (a button's faces): its width
    // holds the widest of them, whichever it shows, so its row keeps its places.
    void also_fits(QStringList texts) {
        others_ = std::move(texts);
        Base::updateGeometry();
    }

    QSize minimumSizeHint() const override {
        QSize size = Base::minimumSizeHint();
        size.setWidth(least_width());
        return size;
    }
    QSize sizeHint() const override {
        QSize size = Base::sizeHint();
        const int least = least_width();
        size.setWidth(kind_ == Least::Width ? least : std::max(size.width(), least));
        return size;
    }
    // A layout asks with the width of the control's cell; held at its own
    // width, a wrapped caption's lines follow that width.
    int heightForWidth(int width) const override {
        return Base::heightForWidth(kind_ == Least::Width ? std::min(width, sizeHint().width()) : width);
    }

private:
    // What the control's contents need, by Qt's own hints where they are
    // exact; a push button's hint holds a style's least button width beside
    // its text, so its text alone counts. (Qt's buttons and check boxes take
    // their least size from `sizeHint`, which is overridden here.)
    int least_width() const {
        int own = 0;
        if constexpr (std::is_base_of_v<QAbstractButton, Base> && !std::is_base_of_v<QPushButton, Base>)
            own = Base::sizeHint().width();
        else if constexpr (!std::is_base_of_v<QAbstractButton, Base>)
            own = Base::minimumSizeHint().width();
        int text = text_width(*this);
        if constexpr (std::is_base_of_v<QAbstractButton, Base>) {
            const QFontMetrics fm = Base::fontMetrics();
            const int shown = fm.size(Qt::TextShowMnemonic, Base::text()).width();
            for (const QString& other : others_)
                text = std::max(text, text_width(*this) - shown + fm.size(Qt::TextShowMnemonic, other).width());
        }
        return std::max({least_, own, text});
    }

    int least_;
    QStringList others_;
    Least kind_;
};

// Its preferred width is one line's, its least width its longest word's.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) { setWordWrap(true); }

    QSize sizeHint() const override {
        ensurePolished();
        const int frame = width() - contentsRect().width();
        const int line = fontMetrics().size(Qt::TextExpandTabs, text()).width() + frame + 2 * margin();
        return {line, heightForWidth(line)};
    }
};

// Keeps `window` at least `least` and never smaller than its layout needs: a
// window's own minimum size would otherwise stand in for its layout's, and a
// user shrinking it would squeeze its texts.
void keep_least_size(QWidget& window, QSize least);

}  // namespace korvane
