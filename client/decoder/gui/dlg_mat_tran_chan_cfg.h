// Transparent channels (template 479): the decoder's 64 links from a local serial port to a remote
// device's, edited in a list and written back whole.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <string>
#include <vector>

#include "decoder_resource.h"

class CDlgMatTranChanCfg : public CDialog {
 public:
  explicit CDlgMatTranChanCfg(CWnd* parent = nullptr);

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;
  MVNET_MATRIX_TRAN_CHAN_INFO_V30 m_tran{};

  CListCtrl m_list;
  CComboBox m_comboEnable, m_comboLocal, m_comboRemote;
  CEdit m_editIP, m_editPort;
  CComboBox m_comboBaud, m_comboDataBits, m_comboStopBits, m_comboParity, m_comboFlow;
  CEdit m_editUser, m_editPassword;
  CEdit m_editDual232, m_editDual485;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter ends nothing here (no one action is its, and what was typed stays): 退出 and Esc close.
  void OnOK() override {}
  void OnClickList(NMHDR* nm, LRESULT* result);
  void OnItemChangedList(NMHDR* nm, LRESULT* result);
  void OnBtnModify();
  void OnBtnClear();
  void OnBtnSetDual();
  void OnBtnSet();
  void OnBtnExit();
  DECLARE_MESSAGE_MAP()

 private:
  int selectedRow() const;
  void drawRow(int row);
  void showEntry(int row);
  void chooseRow(int row);
  bool applyForm(int row);
  std::vector<std::string> formValues() const;
  std::string formChanges() const;
  std::vector<std::string> m_loadedForm;  // the form as last loaded from a row or applied
  int m_shownRow = -1;  // the row the form was loaded from
  bool m_read = false;  // the table came from the device: only then is it written back
  long m_readError = 0;  // the failed read's error, said again by 设置
};
