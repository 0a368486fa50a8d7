// What the channel's alarm dialogs (motion, tamper, video loss) share: the five handling checks
// over an alarm block's handling bits, the alarm-output tree over a copy of its relay bytes, and
// the weekly schedule's day editor over the block's 7 x 8 time segments.
#pragma once

#include <mfc/mfc.h>

#include <config/schedule.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "check_tree.h"
#include "page_helpers.h"

namespace client::config {

// The 32 schedule edits, segment after segment (start hour, start minute, stop hour, stop minute).
extern const UINT kScheduleEditIds[kScheduleNumbers];
// Template rows for the 32 edits, a day list, a copy list and the two day buttons at (x, y).
std::vector<mfc::ControlTemplate> ScheduleControls(int x, int y, UINT dayList, UINT copyList,
                                                   UINT confirm, UINT copy);
// Template rows for five handling checks and an alarm-output tree at (x, y).
std::vector<mfc::ControlTemplate> HandlingControls(int x, int y, const UINT (&checks)[5], UINT tree);

class CChannelAlarmDialog : public CDialog {
 public:
  struct Ids {
    UINT dayList, copyList, confirmDay, copyDay;
    UINT handling[5];  // bits 0..4
    UINT tree;
  };
  CChannelAlarmDialog(UINT templateId, Ids ids)
      : CDialog(templateId), ids_(ids), dayForm_({std::begin(kScheduleEditIds), std::end(kScheduleEditIds)}) {}

  // Set by the creator before DoModal.
  uint8_t* m_pHandling = nullptr;  // ALARM_HANDLING (100 bytes)
  uint8_t* m_pSchedule = nullptr;  // 7 x 8 MVNET_SCHEDTIME
  int m_iDeviceIndex = -1;
  int32_t m_relays[96] = {};

  void OnSelchangeDay();
  void OnBtnConfirmDay();
  void OnBtnCopyDay();
  void OnCheckAlarmOut();
  void OnClickAlarmTree(NMHDR* nm, LRESULT* result);

 protected:
  // Fills the checks, the relay copy and its tree, and shows day 0.
  void initAlarmParts();
  // The confirm-day step; false (its message shown) when the check fails.
  bool confirmDay();
  // The checks and relay copy into the block.
  void storeHandling();
  void scheduleToControls();
  void controlsToSchedule();
  std::unique_ptr<ScheduleDayEditor> m_schedule;
  Ids ids_;
  FormWatch dayForm_;  // the shown day's edits as shown or confirmed: what another day would drop
};

// Item data 1000 + i (analogue) / 2000 + i (IP) for the enabled channels of a device, ticked by
// flags[i]; the first item expanded.
void FillRecordChannelTree(CTreeCtrl& tree, int deviceIndex, const int32_t* flags);
void FillAlarmOutputTree(CTreeCtrl& tree, int deviceIndex, const int32_t* states);

}  // namespace client::config
