// The mask-region (489) and enter-region (490) dialogs, both "警戒区": over a live preview of an
// analysis channel the user draws the four mask polygons or the one enter polygon, with the
// polygon interaction and painter every rule dialog uses (no line, no boxes, no labels). The
// opener reads the record before and writes it after an OK.
#pragma once

#include <mutex>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/polygon_editor.h>

#include "analysis_resource.h"

class CDlgVcaRegionBase : public CDialog {
 public:
  LONG m_lLoginID = -1;
  int m_iChannel = 0;  // the channel previewed
  LONG m_lPlayHandle = -1;

  // What the draw callback shares with the GUI thread, under Lock().
  struct DrawState {
    client::analysis::ShapeState shapes[kMaskRegions];
    bool painted[kMaskRegions] = {};
    // Each region counts its own vertices: going back to a region left open goes on where it
    // stopped.
    int vertexCounter[kMaskRegions] = {};
    int current = 0;
    bool drawPolygon = false;
    int width = 0, height = 0;
    client::analysis::Prompt pending[2] = {};
    bool promptPosted = false;
  };
  DrawState m_draw;
  static std::mutex& Lock();

 protected:
  CDlgVcaRegionBase(UINT id, CDlgVcaRegionBase** pointer, MVNET_DRAWFUN callback);
  ~CDlgVcaRegionBase() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // Publishes the dialog for its callback and starts the preview.
  void startPreview();
  void registerDraw();
  // Clears the pointer, stops the preview, ends the dialog.
  void finish(int result);
  // One pass over the polygons marked painted (under Lock()).
  static void paint(CDlgVcaRegionBase** pointer, HDC dc);
  LRESULT OnVcaPrompt(WPARAM, LPARAM);
  void OnCancel() override { finish(IDCANCEL); }
  CStatic m_preview;
  int m_bDrawPolygon = 0;
  DECLARE_MESSAGE_MAP()

 private:
  CDlgVcaRegionBase** pointer_;
  MVNET_DRAWFUN callback_;
  bool finished_ = false;
};

class CDlgVcaMaskRegion : public CDlgVcaRegionBase {
 public:
  CDlgVcaMaskRegion();
  MVNET_VCA_MASK_REGION m_struRegion{};
  int m_bActive[kMaskRegions] = {};
  static void MaskRegionDrawCallback(LONG realHandle, HDC dc, DWORD user);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnBtnRegion(UINT id);
  void OnChkDrawPolygon();
  DECLARE_MESSAGE_MAP()
};

class CDlgVcaEnterRegion : public CDlgVcaRegionBase {
 public:
  CDlgVcaEnterRegion();
  MVNET_VCA_ENTER_REGION m_struRegion{};
  int m_bActive = 0;
  static void EnterRegionDrawCallback(LONG realHandle, HDC dc, DWORD user);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnChkActive();
  void OnChkDrawPolygon();
  DECLARE_MESSAGE_MAP()
};
