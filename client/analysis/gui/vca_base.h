// What every analysis dialog is given before it runs.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

// The values every analysis dialog is given before it runs.
class CDlgVcaBase : public CDialog {
 public:
  explicit CDlgVcaBase(UINT id);
  LONG loginId = -1;
  int startChannel = 0;
  int deviceIndex = -1;
  int channelCount = 0;
};
