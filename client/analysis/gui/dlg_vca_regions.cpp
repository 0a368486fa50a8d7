/*
 * Lets the user edit polygons over a live picture in two modal dialogs built on one base class. On
 * the GUI thread, mouse messages and check boxes change the base's DrawState; the preview's draw
 * callback plans from the same state and paints the result. One mutex guards that state and the
 * two pointers through which the callbacks find their dialog. Each dialog loads its record into
 * the state, starts the preview and then registers its callback, since registering needs a play
 * handle. OK copies the polygons back into the record, and closing unpublishes the dialog before
 * the stream stops.
 */
#include "dlg_vca_regions.h"

#include <algorithm>
#include <utility>

#include <analysis/norm_shapes.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>
#include <ddraw/ddraw.h>

#include "preview_mouse.h"
#include "preview_window.h"
#include "rule_painter.h"

using namespace mfc;
using namespace client::analysis;

namespace {

// The draw callbacks are static and registered with user value 0, so this pointer is their only
// way to the dialog. While it is null a pass paints nothing.
CDlgVcaRegionBase* g_pMaskRegionDlg = nullptr;   // under CDlgVcaRegionBase::Lock()
CDlgVcaRegionBase* g_pEnterRegionDlg = nullptr;  // likewise

// The region buttons and the activation boxes each take four consecutive ids. OnBtnRegion and
// DoDataExchange compute the region index from that, so the runs must stay unbroken.
MFC_DIALOG_TEMPLATE({IDD_DLG_VCA_MASK_REGION, "警戒区", 560, 340, Units::Pixels, 0, {
  {IDC_PIC_PREVIEW, Kind::Frame, "", 10, 10, 352, 288, 0},
  {IDC_BTN_MASK_REGION1, Kind::Button, "屏蔽区域1", 380, 10, 90, 24, 0},
  {IDC_CHK_MASK_ACTIVE1, Kind::Check, "是否激活", 475, 12, 80, 20, 0},
  {IDC_BTN_MASK_REGION1 + 1, Kind::Button, "屏蔽区域2", 380, 42, 90, 24, 0},
  {IDC_CHK_MASK_ACTIVE1 + 1, Kind::Check, "是否激活", 475, 44, 80, 20, 0},
  {IDC_BTN_MASK_REGION1 + 2, Kind::Button, "屏蔽区域3", 380, 74, 90, 24, 0},
  {IDC_CHK_MASK_ACTIVE1 + 2, Kind::Check, "是否激活", 475, 76, 80, 20, 0},
  {IDC_BTN_MASK_REGION1 + 3, Kind::Button, "屏蔽区域4", 380, 106, 90, 24, 0},
  {IDC_CHK_MASK_ACTIVE1 + 3, Kind::Check, "是否激活", 475, 108, 80, 20, 0},
  {IDC_CHK_DRAW_POLYGON, Kind::Check, "画多边形(注:按住ctrl画线,右击闭合)", 10, 306, 300, 20, 0},
  {IDOK, Kind::DefButton, "确定", 380, 270, 70, 26, 0},
  {IDCANCEL, Kind::Button, "退出", 460, 270, 70, 26, 0},
}});

MFC_DIALOG_TEMPLATE({IDD_DLG_VCA_ENTER_REGION, "警戒区", 560, 340, Units::Pixels, 0, {
  {IDC_PIC_PREVIEW, Kind::Frame, "", 10, 10, 352, 288, 0},
  {IDC_CHK_ENC_TARGET, Kind::Check, "是否激活", 380, 12, 100, 20, 0},
  {IDC_CHK_DRAW_POLYGON, Kind::Check, "画多边形(注:按住ctrl画线,右击闭合)", 10, 306, 300, 20, 0},
  {IDOK, Kind::DefButton, "确定", 380, 270, 70, 26, 0},
  {IDCANCEL, Kind::Button, "退出", 460, 270, 70, 26, 0},
}});

}  // namespace

// --- the shared part ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgVcaRegionBase, CDialog)
  ON_MESSAGE(WM_VCA_PROMPT, OnVcaPrompt)
END_MESSAGE_MAP()

std::mutex& CDlgVcaRegionBase::Lock() {
  // One mutex serves both dialogs, and it is not recursive: no code holding it may call anything
  // that locks it again on the same thread.
  static std::mutex m;
  return m;
}

// Only stores the slot and the callback; the slot is filled in startPreview, when the preview
// control exists and can be measured.
CDlgVcaRegionBase::CDlgVcaRegionBase(UINT id, CDlgVcaRegionBase** pointer, MVNET_DRAWFUN callback)
    : CDialog(id, nullptr), pointer_(pointer), callback_(callback) {}

// Covers a dialog destroyed without passing through finish. The slot is cleared only if it still
// names this object, so another dialog published there stays reachable.
CDlgVcaRegionBase::~CDlgVcaRegionBase() {
  {
    std::lock_guard lk(Lock());
    if (*pointer_ == this) *pointer_ = nullptr;
  }
  // The exchange leaves -1 behind, so a handle is stopped once even when finish has already run.
  if (m_lPlayHandle >= 0) MVNET_StopRealPlay(std::exchange(m_lPlayHandle, -1));
}

void CDlgVcaRegionBase::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PIC_PREVIEW, m_preview);
  DDX_Check(dx, IDC_CHK_DRAW_POLYGON, m_bDrawPolygon);
}

void CDlgVcaRegionBase::startPreview() {
  RECT rc;
  m_preview.GetWindowRect(&rc);
  {
    // Pointer and picture size are set together before the stream starts, so a draw pass that
    // finds the dialog also finds the size it plans with.
    std::lock_guard lk(Lock());
    *pointer_ = this;
    m_draw.width = rc.right - rc.left;
    m_draw.height = rc.bottom - rc.top;
  }
  m_lPlayHandle = StartLivePreview(m_lLoginID, m_iChannel, m_preview);
  if (m_lPlayHandle < 0) {
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "MVNET_RealPlay_V30");
    AfxMessageBox("MVNET_RealPlay_V30 FAIL");  // editing goes on without a picture
  }
}

void CDlgVcaRegionBase::registerDraw() {
  if (m_lPlayHandle >= 0) MVNET_RigisterDrawFun(m_lPlayHandle, callback_, 0);
}

// The pointer goes first: a pass that starts later finds null and returns. The lock is released
// before the stop, because a stop that waited for a running callback would otherwise deadlock with
// it.
void CDlgVcaRegionBase::finish(int result) {
  if (finished_) return;
  finished_ = true;
  {
    std::lock_guard lk(Lock());
    if (*pointer_ == this) *pointer_ = nullptr;
  }
  if (m_lPlayHandle >= 0) MVNET_StopRealPlay(std::exchange(m_lPlayHandle, -1));
  EndDialog(result);
}

// Mouse input over the preview goes to the polygon editor before normal dispatch; what the editor
// does not consume continues to the dialog.
BOOL CDlgVcaRegionBase::PreTranslateMessage(MSG* msg) {
  PreviewMouse in;
  if (!ReadPreviewMouse(msg, m_preview, &in)) return CDialog::PreTranslateMessage(msg);
  EditResult r;
  {
    std::lock_guard lk(Lock());
    static const PolygonEditor editor;
    DrawModes modes;
    modes.drawPolygon = m_draw.drawPolygon;
    const int k = std::clamp(m_draw.current, 0, kMaskRegions - 1);
    r = editor.handle(in.message, in.ctrl, in.inside, in.at, modes, {&m_draw.shapes[k], &m_draw.vertexCounter[k]});
  }
  // The box is shown after the lock is released. It runs its own message loop, in which
  // OnVcaPrompt may lock on this same thread, and the painter would wait for as long as the box
  // stayed open.
  if (r.prompt != Prompt::None)
    client::langBox(promptText(r.prompt), promptAlternative(r.prompt, MessageSet::Other), this);
  if (r.consumed) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// Takes the painter's prompts and empties the slots in one locked step, then shows them unlocked.
// Clearing promptPosted lets a later pass post again, even while a box is open.
LRESULT CDlgVcaRegionBase::OnVcaPrompt(WPARAM, LPARAM) {
  Prompt pending[2];
  {
    std::lock_guard lk(Lock());
    std::copy(std::begin(m_draw.pending), std::end(m_draw.pending), pending);
    std::fill(std::begin(m_draw.pending), std::end(m_draw.pending), Prompt::None);
    m_draw.promptPosted = false;
  }
  for (Prompt p : pending)
    if (p != Prompt::None) client::langBox(promptText(p), promptAlternative(p, MessageSet::Other), this);
  return 0;
}

// Plans all painted regions under the lock, then draws from the local plans without it, so slow
// drawing does not hold up the GUI thread.
void CDlgVcaRegionBase::paint(CDlgVcaRegionBase** pointer, HDC dc) {
  PolygonPlan plans[kMaskRegions];
  int count = 0;
  {
    std::lock_guard lk(Lock());
    CDlgVcaRegionBase* d = *pointer;
    if (d == nullptr) return;
    DrawState& st = d->m_draw;
    bool any = false;
    for (int k = 0; k < kMaskRegions; ++k) {
      if (!st.painted[k]) continue;
      bool force = false;
      plans[count] = PlanPolygonPass(st.shapes[k], st.vertexCounter[k], st.width, st.height, kMaxPolygonPoints, &force);
      // The planner can demand that drawing resume; only the region being edited may switch the
      // shared mode back on.
      if (force && k == st.current) st.drawPolygon = true;
      for (Prompt p : plans[count].prompts)
        if (p != Prompt::None) {
          // The first waiting prompt keeps slot 0 and later ones share slot 1: prompts A, B and C
          // before a delivery leave A and C.
          st.pending[st.pending[0] == Prompt::None ? 0 : 1] = p;
          any = true;
        }
      ++count;
    }
    // One message covers everything pending, so repeated passes do not flood the queue. Posting
    // under the lock keeps the dialog alive, since closing must take the lock to clear the
    // pointer.
    if (any && !st.promptPosted) {
      st.promptPosted = true;
      d->PostMessage(WM_VCA_PROMPT);
    }
  }
  BeginOverlay(dc);
  for (int i = 0; i < count; ++i) PaintPolygon(dc, plans[i], kRuleColour, -1);
}

// --- mask regions ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgVcaMaskRegion, CDlgVcaRegionBase)
  ON_COMMAND_RANGE(IDC_BTN_MASK_REGION1, IDC_BTN_MASK_REGION1 + 3, OnBtnRegion)
  ON_BN_CLICKED(IDC_CHK_DRAW_POLYGON, OnChkDrawPolygon)
END_MESSAGE_MAP()

CDlgVcaMaskRegion::CDlgVcaMaskRegion()
    : CDlgVcaRegionBase(IDD_DLG_VCA_MASK_REGION, &g_pMaskRegionDlg, MaskRegionDrawCallback) {}

void CDlgVcaMaskRegion::MaskRegionDrawCallback(LONG, HDC dc, DWORD) { paint(&g_pMaskRegionDlg, dc); }

void CDlgVcaMaskRegion::DoDataExchange(CDataExchange* dx) {
  CDlgVcaRegionBase::DoDataExchange(dx);
  for (int k = 0; k < kMaskRegions; ++k) DDX_Check(dx, IDC_CHK_MASK_ACTIVE1 + k, m_bActive[k]);
}

BOOL CDlgVcaMaskRegion::OnInitDialog() {
  // The base call attaches m_preview through DoDataExchange, which startPreview needs for its size
  // and window.
  CDialog::OnInitDialog();
  {
    std::lock_guard lk(Lock());
    for (int k = 0; k < kMaskRegions; ++k) {
      ShapeState& s = m_draw.shapes[k];
      s = {};
      s.polygon = m_struRegion.regions[k].polygon;
      s.polygon.pointNum = static_cast<uint32_t>(pointCount(s.polygon));
      // Every mask polygon is painted, active or not; the activation boxes affect only the record.
      m_draw.painted[k] = true;
      // A region the painter opens again (its polygon refused) goes on after its vertices.
      m_draw.vertexCounter[k] = pointCount(s.polygon);
    }
  }
  for (int k = 0; k < kMaskRegions; ++k) m_bActive[k] = m_struRegion.regions[k].active ? 1 : 0;
  UpdateData(FALSE);
  startPreview();
  registerDraw();
  return TRUE;
}

void CDlgVcaMaskRegion::OnBtnRegion(UINT id) {
  // Reads the form first, because the UpdateData(FALSE) below rewrites every box and would undo
  // activation ticks not yet fetched.
  if (!UpdateData(TRUE)) return;
  // For example, IDC_BTN_MASK_REGION1 + 2 gives k = 2, the third region.
  const int k = static_cast<int>(id - IDC_BTN_MASK_REGION1);
  if (k < 0 || k >= kMaskRegions) return;
  m_bDrawPolygon = 1;
  {
    std::lock_guard lk(Lock());
    m_draw.current = k;
    m_draw.drawPolygon = true;
    m_draw.shapes[k].drawingEnabled = true;
  }
  UpdateData(FALSE);
  registerDraw();
}

// Switches the mode only. An unfinished region keeps its vertices and counter, unlike in the enter
// dialog, where unticking passes the shape to FinishOpenPolygon.
void CDlgVcaMaskRegion::OnChkDrawPolygon() {
  if (!UpdateData(TRUE)) return;
  std::lock_guard lk(Lock());
  m_draw.drawPolygon = m_bDrawPolygon != 0;
}

// The record changes only here, so Cancel leaves it as the opener filled it. Activation is stored
// even for a region whose polygon is not: with 2 vertices the old polygon stays, with 3 the drawn
// one replaces it.
void CDlgVcaMaskRegion::OnOK() {
  if (!UpdateData(TRUE)) return;
  {
    std::lock_guard lk(Lock());
    // A region of two vertices or fewer keeps the polygon it had.
    for (int k = 0; k < kMaskRegions; ++k)
      if (pointCount(m_draw.shapes[k].polygon) > 2) m_struRegion.regions[k].polygon = m_draw.shapes[k].polygon;
  }
  for (int k = 0; k < kMaskRegions; ++k) m_struRegion.regions[k].active = m_bActive[k] ? 1 : 0;
  finish(IDOK);
}

// --- the enter region -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgVcaEnterRegion, CDlgVcaRegionBase)
  ON_BN_CLICKED(IDC_CHK_ENC_TARGET, OnChkActive)
  ON_BN_CLICKED(IDC_CHK_DRAW_POLYGON, OnChkDrawPolygon)
END_MESSAGE_MAP()

CDlgVcaEnterRegion::CDlgVcaEnterRegion()
    : CDlgVcaRegionBase(IDD_DLG_VCA_ENTER_REGION, &g_pEnterRegionDlg, EnterRegionDrawCallback) {}

void CDlgVcaEnterRegion::EnterRegionDrawCallback(LONG, HDC dc, DWORD) { paint(&g_pEnterRegionDlg, dc); }

void CDlgVcaEnterRegion::DoDataExchange(CDataExchange* dx) {
  CDlgVcaRegionBase::DoDataExchange(dx);
  DDX_Check(dx, IDC_CHK_ENC_TARGET, m_bActive);
}

BOOL CDlgVcaEnterRegion::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bActive = m_struRegion.active ? 1 : 0;
  {
    std::lock_guard lk(Lock());
    ShapeState& s = m_draw.shapes[0];
    s = {};
    s.polygon = m_struRegion.polygon;
    s.polygon.pointNum = static_cast<uint32_t>(pointCount(s.polygon));
    m_draw.painted[0] = m_bActive != 0;
    m_draw.current = 0;
    m_draw.vertexCounter[0] = pointCount(s.polygon);
  }
  UpdateData(FALSE);
  GetDlgItem(IDC_CHK_DRAW_POLYGON)->EnableWindow(m_bActive != 0);
  startPreview();
  // Called for its registration of the callback: m_bDrawPolygon is still 0 at this point, so
  // drawing stays off until the user ticks the box.
  if (m_bActive && m_lPlayHandle >= 0) OnChkDrawPolygon();
  return TRUE;
}

void CDlgVcaEnterRegion::OnChkActive() {
  if (!UpdateData(TRUE)) return;
  // Stored at once rather than on OK, which is why OnOK copies only the polygon.
  m_struRegion.active = m_bActive ? 1 : 0;
  GetDlgItem(IDC_CHK_DRAW_POLYGON)->EnableWindow(m_bActive != 0);
  std::lock_guard lk(Lock());
  m_draw.painted[0] = m_bActive != 0;
}

void CDlgVcaEnterRegion::OnChkDrawPolygon() {
  if (!UpdateData(TRUE)) return;
  {
    std::lock_guard lk(Lock());
    ShapeState& s = m_draw.shapes[0];
    m_draw.drawPolygon = m_bDrawPolygon != 0;
    if (m_bDrawPolygon) s.drawingEnabled = true;
    else FinishOpenPolygon(s);
  }
  // Registered outside the locked block, as the callback takes the same lock.
  registerDraw();
}

void CDlgVcaEnterRegion::OnOK() {
  if (!UpdateData(TRUE)) return;
  {
    std::lock_guard lk(Lock());
    m_struRegion.polygon = m_draw.shapes[0].polygon;
  }
  finish(IDOK);
}
