// The disks pane of the configuration page, built once, hidden, by the main window: the current
// device's disks with their capacity, free space, state, group and attribute, a disk's attribute
// and group, and which channels record to which disk group. Both records are read at every
// refresh and written back whole; a record whose read failed is never written.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "config_resource.h"
#include "page_helpers.h"

class CDlgHardDiskCfg : public CDialog, public client::config::DeviceValuesPane {
 public:
  CDlgHardDiskCfg();

  // Reads the current device's records again and shows the pane.
  void RefreshPage();
  // Shows the pane for the current device. It is read again when it shows another device or
  // nothing read, or when `reread` (the button bar) and it holds no changes; changes of another
  // device are asked about first, and 取消 keeps them and puts the tree back on their device.
  void ShowForCurrentDevice(bool reread);
  // Disk entries changed with 确定, or channel ticks, not sent with their 设置; or an attribute or
  // group chosen for the disk shown and not taken by 确定.
  bool Changed() { return m_bDisksChanged || m_bGroupsChanged || DiskEdited(); }
  bool mayChooseDevice(int device, bool ask) override;

  void OnClickDiskList(NMHDR*, LRESULT* result);
  void OnClickChannelList(NMHDR*, LRESULT* result);
  void OnItemchangedDiskList(NMHDR* nm, LRESULT* result);
  void OnItemchangedChannelList(NMHDR* nm, LRESULT* result);
  void OnRadioNormal();
  void OnRadioRedundant();
  void OnRadioReadOnly();
  void OnBtnOk();
  void OnBtnSetDisk();
  void OnBtnRefresh();
  void OnSelchangeGroupNumber();
  void OnBtnSetGroup();

  // What the pane holds, for tests.
  const MVNET_HDCFG& disks() const { return m_hdCfg; }
  const MVNET_HDGROUP_CFG& groups() const { return m_groupCfg; }
  bool allChannels() const { return m_bAllChan != 0; }

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  void FillChannelList();
  // Row `row` of the channel list and the selected group's membership set to `on`.
  void SetChannelRow(int row, bool on);
  void ApplyDiskControls();
  void ShowDisk(int k);  // disk entry k into the disk controls
  // The disk controls differ from what they showed of the disk's entry, or last gave it.
  bool DiskEdited();
  void KeepDiskControls();
  // Another disk row selected: true to show it, after the question over a choice not taken.
  bool LeaveShownDisk(int k);
  int DiskCount() const;
  int GroupCount() const;
  // The records were read from the device now logged in under the pane's login.
  bool Writable(bool valid) const;
  // Writable, or (for records read under an older login) a failure shown and the pane read again.
  bool WritableOrReread(bool valid);
  // The disk record or the group record sent as its 设置 sends it, with its box; true when sent.
  bool SendDisks();
  bool SendGroups();
  // The question before the changes would be read over, answered: true to go on.
  bool KeepOrDrop();

  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  int m_iAttr = 0;
  int m_iShownAttr = 0, m_iShownGroup = -1;  // the disk controls as the shown disk's entry set them
  bool m_bDiskShown = false;
  int m_iSelDiskIndex = 0;
  int m_iSelDiskNumber = 0;
  int m_iSelGroupIndex = 0;
  int m_iSelGroupNumber = 0;
  int m_bAllChan = 0;
  MVNET_HDCFG m_hdCfg = {};
  MVNET_HDGROUP_CFG m_groupCfg = {};
  bool m_hdValid = false;
  bool m_groupValid = false;
  bool m_bFilling = false;  // the page itself is changing the lists
  bool m_bDisksChanged = false;
  bool m_bGroupsChanged = false;
};
