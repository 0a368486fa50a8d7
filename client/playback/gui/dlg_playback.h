// The playback pane the main window shows in its video area on the playback page, built once,
// hidden. For now an empty pane of the video area's size; its tab control and pages come next.
#pragma once

#include <mfc/mfc.h>

#include "playback_resource.h"

class CDlgPlayBack : public CDialog {
 public:
  CDlgPlayBack();
};
