// The people-counting calibration (331, "人数标定"): a still picture taken from the rule dialog's
// preview, person boxes drawn on it with Ctrl and the mouse (13 at most) and written to the
// device; in verify mode a Ctrl-click asks the device which box a person there would have and
// frames the answer.
#pragma once

#include <string>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "pdc_picture.h"
#include "pdc_resource.h"

// "<dir>\JPEG_<address>_<channel>_<date>_<time>_<tick>.bmp"; the address is made a safe file-name
// part, so the file stays in the folder.
std::string CalibrationPictureName(const char* dir, const char* address, int channel, const SYSTEMTIME& t,
                                   DWORD tick);

class CDlgPDCCalibration : public CDialog {
 public:
  CDlgPDCCalibration();

  // Given by the opener.
  LONG loginId = -1;
  int deviceIndex = -1;
  LONG channel = 0;
  LONG realHandle = -1;  // the rule dialog's preview

  // --- state (tests read it) ---
  MVNET_CALIBRATION m_struCalibration{};
  bool m_bCalibrationRead = false;
  MVNET_CALIBRATION_BLOCK m_struWork{};
  NORM_POINT m_verifyPoint{};
  NORM_RECT m_verifyAnswer{};
  bool m_bAnswerShown = false;
  std::string m_picturePath;
  CPicture m_picture;
  CStatic m_pictureStatic;
  int m_bVerify = 0, m_bDraw = 0;
  bool m_bDrawing = false;

  // Longest wait for a captured picture's file.
  static constexpr int kPictureWaitMs = 2000;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnPaint();
  void OnChkVerify();
  void OnChkDraw();
  void OnBtnSet();
  void OnBtnRecapture();
  DECLARE_MESSAGE_MAP()

 private:
  bool capture();
  bool loadPicture();
  void redraw();
  void log(BOOL ok, const char* format);
};
