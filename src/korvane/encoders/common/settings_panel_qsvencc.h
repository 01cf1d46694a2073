#pragma once
// The construction the three QSVEncC panels share (`QSVEnc`, `QSVEncH264`,
// `QSVAV1Enc`): one table of QSVEncC options, the Q limits that follow the
// mode, the "10-bit" rule and the page. The panels differ only in the rows a
// `QSVEncVariant` names.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel_bases.h"

namespace korvane::encoders::qsvencc {

extern const std::vector<std::string> presets;

struct QSVEncVariant {
    bool profile = false;        // the AVC "Profile" combo
    bool avc_levels = false;     // the AVC level list
    bool copy_hdr10 = true;      // the "Copy HDR10+" checkbox
    bool notice = true;          // the "still experimental" notice beside the warning icon
    int stretch_row = 9;         // the grid row that takes the spare height
};

class QSVEncFamily : public QSVEncPanel {
    Q_OBJECT
public:
    QSVEncFamily(QWidget* parent, MainPage& main, KorvaneApp& app, std::string profile_name, QSVEncVariant variant);

    static PanelTable table(const QSVEncVariant& variant);
};

}  // namespace korvane::encoders::qsvencc
