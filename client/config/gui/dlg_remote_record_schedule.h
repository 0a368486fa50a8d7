// The record schedule of one channel (the RECORD_DAY and RECORD_SEGMENT entries of its
// MVNET_RECORDCFG_V30 in the channel page's memory): per day all-day recording with its type, or
// eight segments each with its type. 确定 stores the shown day; 复制 copies what is shown.
#pragma once

#include <mfc/mfc.h>

#include <config/schedule.h>

#include "page_helpers.h"

#include <memory>

constexpr unsigned IDD_DLG_REMOTE_RECORD_SCHEDULE = 175;
constexpr unsigned IDC_RS_DAY = 1156;
constexpr unsigned IDC_RS_ALL_DAY = 1157;
constexpr unsigned IDC_RS_ALL_DAY_TYPE = 1158;
constexpr unsigned IDC_RS_COPY_TO = 1167;
constexpr unsigned IDC_RS_OK = 1369;
constexpr unsigned IDC_RS_COPY = 1168;
constexpr unsigned IDC_RS_EXIT = 1346;
extern const unsigned kRecordTypeListIds[8];

class CDlgRemoteRecordSchedule : public CDialog {
 public:
  CDlgRemoteRecordSchedule();
  uint8_t* m_pRecord = nullptr;  // the channel's MVNET_RECORDCFG_V30, edited in place

  void OnSelchangeDay();
  void OnCheckAllDay();
  void OnBtnOk();
  void OnBtnCopy();
  void OnBtnExit();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  void loadDay(int day);
  void enableByAllDay();
  void takeNumbers();
  // 确定's store of the shown day; false (its box shown) when the check fails.
  bool storeDay();
  // The shown all-day flag, its type and the segment types and times into day t.
  void storeShown(int t);
  std::unique_ptr<client::config::ScheduleDayEditor> m_schedule;
  // The shown day's controls as loaded or stored: what another day would drop.
  client::config::FormWatch m_dayForm;
};
