/*
 * Compiles the out-of-line code of the nine hardware encoder records once, in this unit, while the
 * header's matching list tells other units not to.
 */
#include "korvane/models/encc_settings.h"

#include "korvane/models/settings_record_code.h"

namespace korvane {

KV_SETTINGS_RECORD_CODE(NVEncCSettings)
KV_SETTINGS_RECORD_CODE(NVEncCAV1Settings)
KV_SETTINGS_RECORD_CODE(NVEncCAVCSettings)
KV_SETTINGS_RECORD_CODE(QSVEncCSettings)
KV_SETTINGS_RECORD_CODE(QSVEncCAV1Settings)
KV_SETTINGS_RECORD_CODE(QSVEncCH264Settings)
KV_SETTINGS_RECORD_CODE(VCEEncCSettings)
KV_SETTINGS_RECORD_CODE(VCEEncCAV1Settings)
KV_SETTINGS_RECORD_CODE(VCEEncCAVCSettings)

}  // namespace korvane
