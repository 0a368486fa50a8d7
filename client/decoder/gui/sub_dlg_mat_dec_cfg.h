// The decoder page (tab 7 of the remote-configuration host, template 292): what the host relies
// on. The decoder dialogs that drive it arrive with decoder management.
#pragma once

#include <mfc/mfc.h>

#include <cstdint>
#include <vector>

#include "decoder_resource.h"

class CSubDlgMatDecCfg : public CDialog {
 public:
  explicit CSubDlgMatDecCfg(CWnd* parent = nullptr);
  ~CSubDlgMatDecCfg() override;
  void RefreshPage();

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;
  uint8_t m_decChanCfg[16][72] = {};
  int m_decChanState[16] = {};
  CListBox m_listDecChan;
  CListBox m_listDecChan2;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  std::vector<uint8_t> m_buffer;  // released when the page goes
  int m_bufferUsed = 0;
  int m_bufferCount = 0;
};
