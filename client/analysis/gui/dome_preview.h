// What the dome dialogs share: the six pan, tilt and zoom buttons of the tracking and
// master-slave previews with their commands, and the calibration record the tracking and scene
// dialogs keep.
#pragma once

#include <vector>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "dlg_ptz_control.h"

namespace client::analysis {

constexpr int kDomePtzButtons = 6;
using DomePtzButtons = CPTZCmdButton[kDomePtzButtons];

// Template rows of the buttons, laid out from (x, y).
std::vector<mfc::ControlTemplate> DomePtzRows(int x, int y);
void BindDomePtz(CDataExchange* dx, DomePtzButtons& buttons);
// Gives the buttons their commands and no target.
void InitDomePtz(DomePtzButtons& buttons);
void SetDomePtzHandle(DomePtzButtons& buttons, LONG realHandle);
void ReleaseDomePtz(DomePtzButtons& buttons);

// The calibration record (tracking on, calibrate now) is read at opening, never written after a
// failed read, and its kept copy changes only by a write that succeeded, so a failed write asks
// for the same change again next time. Failures are told in a box over owner.
// True when read; kept is then the device's.
bool ReadTrackCfg(LONG loginId, int channel, int deviceIndex, MVNET_TRACK_CFG& kept, CWnd& owner);
// True when next was written; kept is then next.
bool WriteTrackCfg(LONG loginId, int channel, int deviceIndex, bool wasRead, const MVNET_TRACK_CFG& next,
                   MVNET_TRACK_CFG& kept, CWnd& owner);

}  // namespace client::analysis
