// What the dome previews of the tracking and master-slave dialogs share: the six pan, tilt and
// zoom buttons with their commands.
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

}  // namespace client::analysis
