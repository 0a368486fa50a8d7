// Dialogs: templates as tables in code, CDialog (modal with a nested loop, modeless child panes)
// and data exchange between controls and members.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include <mfc/wnd.h>

namespace mfc {

enum class Kind : uint8_t {
  Button,       // push button
  DefButton,    // default push button
  Check,        // check box
  Radio,        // radio button; Group starts a new group
  Edit,         // single-line edit
  Password,     // single-line edit showing bullets
  MultiEdit,    // multi-line edit
  Static,       // text label
  Frame,        // plain child window: a drawing or video area, a picture frame
  GroupBox,
  Combo,        // drop-down with an editable text
  DropList,     // drop-down list
  ListBox,
  Report,       // report list (CListCtrl)
  Tree,         // CTreeCtrl
  Tab,          // CTabCtrl (tabs only; pages are child dialogs over it)
  Slider,       // CSliderCtrl, horizontal unless Vertical
  Spin,         // CSpinButtonCtrl
  Progress,     // CProgressCtrl
  IPAddress,    // CIPAddressCtrl
  Date,         // CDateTimeCtrl showing a date
  Time,         // CDateTimeCtrl showing a time
};

// Control flags of a template row.
enum : DWORD {
  kHidden = 1u << 0,
  kDisabled = 1u << 1,
  kGroup = 1u << 2,         // first control of a radio group
  kChecked = 1u << 3,       // check or radio initially checked
  kReadOnly = 1u << 4,      // edits
  kNumber = 1u << 5,        // edits: digits only
  kVertical = 1u << 6,      // sliders, spins, progress bars
  kCheckBoxes = 1u << 7,    // trees and report lists
  kSort = 1u << 8,          // combos and list boxes keep items sorted
  kCentre = 1u << 9,        // statics: centred text
  kRight = 1u << 10,        // statics: right-aligned text
  kBorder = 1u << 11,       // frames: sunken border
  kSetBuddyInt = 1u << 12,  // spins: write the position into the previous control
  kLinesAtRoot = 1u << 13,  // trees: lines and buttons at the root
  kShowSelAlways = 1u << 14,
  kNoTickMarks = 1u << 15,  // sliders
  kSingleSel = 1u << 16,    // report lists: at most one selected row (LVS_SINGLESEL)
};

// One control of a dialog template. A geometry of all zeroes means "place me on the plain grid".
// For combos and list boxes `text` holds the initial items separated by '\n'.
struct ControlTemplate {
  UINT id;
  Kind kind;
  const char* text;
  int x, y, cx, cy;
  DWORD flags;
};

enum class Units : uint8_t { Pixels, DialogUnits };

// Template flags.
enum : DWORD {
  kChildDialog = 1u << 0,  // created as a pane inside its parent (modeless Create)
  kVisible = 1u << 1,      // a modeless dialog shows itself after OnInitDialog
};

struct DialogTemplate {
  UINT id;
  const char* caption;
  int cx, cy;
  Units units;
  DWORD flags;
  std::vector<ControlTemplate> controls;
};

// Registers a template under its ID. Dialog classes register theirs at static initialisation,
// beside the class. An ID already taken keeps its first template: the second is refused (false),
// reported on stderr and listed by refusedDialogTemplates(), since one of the two dialogs would
// otherwise show the other's controls.
bool registerDialogTemplate(DialogTemplate tmpl);
const DialogTemplate* findDialogTemplate(UINT id);
// The IDs registered so far, in increasing order, and the IDs of refused second templates.
std::vector<UINT> dialogTemplateIds();
std::vector<UINT> refusedDialogTemplates();
// A program run with MFC_LIST_DIALOG_TEMPLATES set prints "template <id>" for every registered
// template and "refused <id>" for every refused one on stdout and ends before its application
// starts (the check that a program's every dialog has its template).
constexpr const char* kListTemplatesVariable = "MFC_LIST_DIALOG_TEMPLATES";

struct DialogTemplateRegistrar {
  explicit DialogTemplateRegistrar(DialogTemplate tmpl) { registerDialogTemplate(std::move(tmpl)); }
};

// Makes the dialog font the application's font and takes the dialog units from its metrics, as
// Windows does from a dialog's font. The layer calls it when it creates the application.
void useDialogFont();
// Pixels of a dialog-unit value (horizontal, vertical), for the layer's dialog font.
int dialogUnitsToPixelsX(int du);
int dialogUnitsToPixelsY(int du);

}  // namespace mfc

#define MFC_CONCAT2(a, b) a##b
#define MFC_CONCAT(a, b) MFC_CONCAT2(a, b)
// MFC_DIALOG_TEMPLATE({id, caption, cx, cy, units, flags, {controls...}}); each registrar is named
// by a counter, so two sources compiled as one batch never name two alike.
#define MFC_DIALOG_TEMPLATE(...) \
  static const ::mfc::DialogTemplateRegistrar MFC_CONCAT(kDialogTemplate_, __COUNTER__)(::mfc::DialogTemplate __VA_ARGS__)

class CDataExchange;

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog in a nested event loop until EndDialog; returns its result, or -1 when the
  // window could not be created.
  virtual INT_PTR DoModal();
  // Creates the dialog modeless: as a pane inside parent when the template is a child dialog (a
  // stand-in without a template: whenever a parent is given), else as a top-level window owned by
  // the parent's window; hidden unless the template says visible.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result);
  BOOL DestroyWindow() override;

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }

  // Control helpers by ID.
  void SetDlgItemText(int id, const char* text);
  int GetDlgItemText(int id, CString& text) const;
  int GetDlgItemText(int id, char* buffer, int size) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int firstId, int lastId, int checkId);
  int GetCheckedRadioButton(int firstId, int lastId) const;
  void GotoDlgCtrl(CWnd* control);

  bool isModal() const { return modal_; }
  // DoModal's loop runs (OnInitDialog has returned).
  bool modalLoopRunning() const { return loop_ != nullptr; }
  UINT templateId() const { return templateId_; }
  // Whether EndDialog ran since the dialog was shown, and the result it was given (layer and tests).
  bool ended() const { return ended_; }
  int endResult() const { return result_; }
  // The controls of the template in creation order (layer and tests).
  const std::vector<CWnd*>& controls() const { return controls_; }
  const mfc::ControlTemplate* controlTemplate(int id) const;

  DECLARE_MESSAGE_MAP()

 protected:
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
  void OnClose();

 private:
  bool createWindow(QWidget* parentWidget, bool child);
  void createControls(const mfc::DialogTemplate* tmpl);
  UINT templateId_ = 0;
  bool modal_ = false;
  bool ended_ = false;
  int result_ = IDCANCEL;
  void* loop_ = nullptr;  // the nested QEventLoop while DoModal runs
  std::vector<CWnd*> controls_;
  std::vector<std::unique_ptr<CWnd>> ownedControls_;
};

// Data exchange: UpdateData(TRUE) moves control values into members (validating), FALSE moves
// members into controls.
class CDataExchange {
 public:
  CDataExchange(CDialog* dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}
  BOOL m_bSaveAndValidate;
  CDialog* m_pDlgWnd;
  int m_idLastControl = 0;
  // Ends the exchange as failed (after the user was told why).
  [[noreturn]] void Fail();
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, short& value);
void DDX_Text(CDataExchange* dx, int id, BYTE& value);
void DDX_Text(CDataExchange* dx, int id, WORD& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked radio of the group starting at id, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
// The selected index of a combo box, -1 for no selection.
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
void DDX_DateTimeCtrl(CDataExchange* dx, int id, CTime& value);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
void DDV_MinMaxFloat(CDataExchange* dx, float value, float minValue, float maxValue);
