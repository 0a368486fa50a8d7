/*
 * Carries a rule's settings between the dialog's variables, the SDK records and the RuleDrawState
 * that painting and mouse editing share. LoadEventParams takes an event's parameters into the
 * shape and the edit variables, and CollectEventParams takes them back by the same choice of type.
 * The functions that get a RuleDrawState without a mutex take no lock, so their caller must hold
 * it; wrappers such as ShowEventParams, ClickDrawCheck and ShowEventType lock around them. Message
 * boxes and control updates stay outside the locked stretch. The remaining helpers fill lists,
 * build template rows and move overlay options and schedule times.
 */
#include "rule_dialog_parts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <analysis/event_types.h>
#include <analysis/norm_shapes.h>
#include <analysis/polygon_editor.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include "analysis_resource.h"
#include "preview_mouse.h"
#include "rule_painter.h"

namespace client::analysis {

void LogVcaCall(int deviceIndex, BOOL ok, const char* format, int channel) {
  if (g_pMainDlg == nullptr) return;
  char text[128];
  std::snprintf(text, sizeof(text), format, channel);
  // The finished text goes through "%s", so a percent sign in it is not read as a format again.
  g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, "%s", text);
}

MVNET_VCA_CTRL_ENTRY* VcaCtrlEntry(MVNET_VCA_CTRLCFG& cfg, int channel) {
  // Channels count from 1, and the test comes before the offset is computed. The pointer returned
  // points into cfg itself: writes through it change that record, and it is valid only as long as
  // cfg is.
  if (channel < 1 || channel > kMaxAnalysisChannels) return nullptr;
  return reinterpret_cast<MVNET_VCA_CTRL_ENTRY*>(cfg.data + mvnet::layout::vcaCtrlEntryOffset(channel));
}

void NumberBox(const char* text, const char* alternative, int value) {
  char fmt[128], out[160];
  // The format is chosen by language before the number goes in, so both texts must hold the same
  // single %d.
  SelectLangText(fmt, text, alternative);
  std::snprintf(out, sizeof(out), fmt, value);
  AfxMessageBox(out);
}

void ReadVcaCounts(CDialog& dlg, const int (&editIds)[6], int (&counts)[6], MVNET_VCA_CTRLCFG& ctrl) {
  // Without a main window, counts and ctrl keep what the caller put in them, and the edits below
  // show those values.
  if (g_pMainDlg != nullptr) {
    const MVNET_VCA_DEV_ABILITY& ab = g_pMainDlg->VcaAbility();
    // Only this count is held to kMaxAnalysisChannels, the highest channel VcaCtrlEntry accepts;
    // the other five are taken as they are read.
    counts[0] = std::clamp<int>(ab.data[mvnet::layout::kVcaDevAnalysisChannels], 0, kMaxAnalysisChannels);
    counts[1] = ab.data[mvnet::layout::kVcaDevPlate];
    counts[2] = ab.data[mvnet::layout::kVcaDevBasic];
    counts[3] = ab.data[mvnet::layout::kVcaDevAdvanced];
    counts[4] = ab.data[mvnet::layout::kVcaDevFull];
    counts[5] = ab.data[mvnet::layout::kVcaDevAtm];
    ctrl = g_pMainDlg->VcaCtrlCfg();
  }
  for (int i = 0; i < 6; ++i) dlg.SetDlgItemInt(editIds[i], static_cast<UINT>(counts[i]), FALSE);
}

void FillVcaTypes(CComboBox& combo, const int (&counts)[6], const char* atmName) {
  // The rows stand in order of type number, not in the order of counts: the plate count is
  // counts[1] but its type is 4. With counts {4, 2, 0, 1, 0, 0} the combo gets two items, the
  // advanced version with data 2 and the plate type with data 4.
  const struct {
    int count;
    const char* name;
    const char* alternative;
    int type;
  } types[] = {{counts[2], "行为分析基本版", "Behavior of the basic version", 1},
               {counts[3], "行为分析高级版", "Behavior of the advanced version", 2},
               {counts[4], "行为分析完整版", "Behavior of the full version", 3},
               {counts[1], "车牌识别", "License Plate Recognition", 4},
               {counts[5], atmName, atmName, 5}};
  for (const auto& t : types) {
    if (t.count <= 0) continue;
    char text[128];
    SelectLangText(text, t.name, t.alternative);
    // Types without channels are left out, so an item's position says nothing about its type and
    // the number travels as item data. Using the index AddString returns keeps text and data
    // together even in a sorted combo.
    combo.SetItemData(combo.AddString(text), static_cast<DWORD_PTR>(t.type));
  }
}

// When the value is absent, ItemOfData gives -1, and SetCurSel(-1) clears the selection rather
// than keeping the old one.
void SelectItemData(CComboBox& combo, int value, int scan) { combo.SetCurSel(ItemOfData(combo, value, scan)); }

int ItemOfData(const CComboBox& combo, int value, int scan) {
  // The combo's own count also ends the search, so the large default for scan means the whole
  // list.
  for (int i = 0; i < combo.GetCount() && i < scan; ++i)
    if (static_cast<int>(combo.GetItemData(i)) == value) return i;
  return -1;
}

// Hiding everything first makes the result independent of the type shown before. An unknown type
// leaves all these controls hidden, and an ID the dialog does not have is skipped by the null
// test.
void ShowEventControls(CWnd& dlg, uint32_t type, const EventControlIds& ids) {
  // An ID used in a case below must be listed here too, or it would stay visible after a change to
  // another type.
  const int all[] = {IDC_CHK_DRAW_LINE, IDC_STATIC_DIRECTION, ids.direction, IDC_CHK_DRAW_POLYGON,
                     IDC_EDIT_INTRUSION, IDC_STATIC_INTRUSION, IDC_STATIC_INTRUSION_HINT,
                     IDC_EDIT_DURATION, IDC_STATIC_DURATION, IDC_STATIC_DURATION_HINT, ids.stickerHint,
                     IDC_EDIT_RUN_DISTANCE, IDC_STATIC_RUN_DISTANCE, IDC_STATIC_RUN_DISTANCE_HINT,
                     IDC_EDIT_DENSITY, IDC_STATIC_DENSITY, IDC_STATIC_DENSITY_HINT,
                     IDC_EDIT_CARD_DURATION, IDC_STATIC_CARD_DURATION, ids.cardHint};
  for (int id : all)
    if (CWnd* w = dlg.GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  std::vector<int> shown;
  const int polygon = IDC_CHK_DRAW_POLYGON;
  switch (type) {
    case 0x01: shown = {IDC_CHK_DRAW_LINE, IDC_STATIC_DIRECTION, ids.direction}; break;
    case 0x02:
    case 0x04: shown = {polygon}; break;
    case 0x08: shown = {polygon, IDC_EDIT_INTRUSION, IDC_STATIC_INTRUSION, IDC_STATIC_INTRUSION_HINT}; break;
    case 0x10:
    case 0x20:
    case 0x40: shown = {polygon, IDC_EDIT_DURATION, IDC_STATIC_DURATION, IDC_STATIC_DURATION_HINT}; break;
    case 0x80: shown = {polygon, IDC_EDIT_RUN_DISTANCE, IDC_STATIC_RUN_DISTANCE, IDC_STATIC_RUN_DISTANCE_HINT}; break;
    case 0x100: shown = {polygon, IDC_EDIT_DENSITY, IDC_STATIC_DENSITY, IDC_STATIC_DENSITY_HINT}; break;
    // This type borrows the duration edit and label but shows the dialog's own hint, so
    // IDC_STATIC_DURATION_HINT stays hidden.
    case 0x40000000: shown = {polygon, IDC_EDIT_DURATION, IDC_STATIC_DURATION, ids.stickerHint}; break;
    case 0x80000000: shown = {polygon, IDC_EDIT_CARD_DURATION, IDC_STATIC_CARD_DURATION, ids.cardHint}; break;
    default: break;
  }
  for (int id : shown)
    if (CWnd* w = dlg.GetDlgItem(id)) w->ShowWindow(SW_SHOW);
}

void InsertVcaCountRows(std::vector<mfc::ControlTemplate>& rows, int plateId, int before) {
  // This is the order on screen, with the plate count fifth, while ReadVcaCounts has it second.
  // The edit IDs tie the two together, so the orders may differ.
  const struct {
    const char* caption;
    int edit;
  } counts[6] = {{"智能通道数", IDC_EDIT_VCA_CHAN_NUM}, {"基本行为数", IDC_EDIT_BASIC_NUM},
                 {"高级行为数", IDC_EDIT_ADVANCE_NUM},  {"完整行为数", IDC_EDIT_FULL_NUM},
                 {"车牌通道数", plateId},               {"ATM通道数", IDC_EDIT_ATM_NUM}};
  std::vector<mfc::ControlTemplate> block;
  for (int i = 0; i < 6; ++i) {
    // Three columns 130 apart and two rows 26 apart. For i = 4 the column is 1 and the row 1,
    // giving x 140 and y 392, with the edit at x 212.
    const int x = 10 + (i % 3) * 130, y = 366 + (i / 3) * 26;
    block.push_back({0, mfc::Kind::Static, counts[i].caption, x, y + 2, 70, 20, 0});
    block.push_back({static_cast<UINT>(counts[i].edit), mfc::Kind::Edit, "", x + 72, y, 50, 22, mfc::kReadOnly});
  }
  // When no row has the ID, find_if gives the end and the block is appended.
  auto at = std::find_if(rows.begin(), rows.end(), [&](const mfc::ControlTemplate& r) {
    return r.id == static_cast<UINT>(before);
  });
  rows.insert(at, block.begin(), block.end());
}

void InsertRuleShapeRows(std::vector<mfc::ControlTemplate>& rows, int top, const EventControlIds& ids,
                         const char* stickerHintText, int after) {
  using K = mfc::Kind;
  using mfc::kNumber;
  // Labels sit two units lower than the edits so that their texts line up: top 100 gives labels at
  // 158 and edits at 156.
  const int v = top + 58, e = top + 56;  // the value row: labels, edits
  // The value rows of the different types overlap on purpose at x 580, 690 and 760. They rely on
  // ShowEventControls to leave one set visible, so a new value control has to be added there as
  // well.
  const std::vector<mfc::ControlTemplate> shape = {
      {IDC_CMB_EVENT_TYPE, K::DropList, "", 430, top, 140, 300, 0},
      {IDC_CHK_DRAW_LINE, K::Check, "画警戒面(注:按住ctrl画警戒面)", 580, top + 2, 260, 20, 0},
      {IDC_STATIC_DIRECTION, K::Static, "报警方向", 430, top + 30, 55, 20, 0},
      {static_cast<UINT>(ids.direction), K::DropList, "双向\n由左至右\n由右至左", 485, top + 28, 88, 100, 0},
      {IDC_CHK_DRAW_POLYGON, K::Check, "画多边形(注:按住ctrl画线,右击闭合)", 580, top + 26, 260, 20, 0},
      {0, K::Static, "灵敏度", 430, v, 60, 20, 0},
      {IDC_CMB_SENSITIVITY, K::DropList, "1\n2\n3\n4\n5", 500, e, 70, 150, 0},
      {IDC_STATIC_INTRUSION, K::Static, "报警延迟时间 ", 580, v, 110, 20, 0},
      {IDC_EDIT_INTRUSION, K::Edit, "", 690, e, 60, 22, kNumber},
      {IDC_STATIC_INTRUSION_HINT, K::Static, "时间：1-120秒", 760, v, 120, 20, 0},
      {IDC_STATIC_DURATION, K::Static, "报警持续时间", 580, v, 110, 20, 0},
      {IDC_EDIT_DURATION, K::Edit, "", 690, e, 60, 22, kNumber},
      {IDC_STATIC_DURATION_HINT, K::Static, "时间：1-120秒", 760, v, 120, 20, 0},
      {static_cast<UINT>(ids.stickerHint), K::Static, stickerHintText, 760, v, 120, 20, 0},
      {IDC_STATIC_RUN_DISTANCE, K::Static, "人奔跑最大距离", 580, v, 110, 20, 0},
      {IDC_EDIT_RUN_DISTANCE, K::Edit, "", 690, e, 60, 22, 0},
      {IDC_STATIC_RUN_DISTANCE_HINT, K::Static, "范围:[0.1,1.00]", 760, v, 120, 20, 0},
      {IDC_STATIC_DENSITY, K::Static, "密度比率", 580, v, 110, 20, 0},
      {IDC_EDIT_DENSITY, K::Edit, "", 690, e, 60, 22, 0},
      {IDC_STATIC_DENSITY_HINT, K::Static, "范围: [0.1, 1.0]", 760, v, 120, 20, 0},
      {IDC_STATIC_CARD_DURATION, K::Static, "读卡持续时间", 580, v, 110, 20, 0},
      {IDC_EDIT_CARD_DURATION, K::Edit, "", 690, e, 60, 22, kNumber},
      {static_cast<UINT>(ids.cardHint), K::Static, "时间：10-60秒", 760, v, 120, 20, 0},
      {0, K::GroupBox, "尺寸过滤器", 430, top + 86, 420, 50, 0},
      {IDC_CHK_SIZE_FILTER, K::Check, "有效", 440, top + 106, 60, 20, 0},
      {IDC_CHK_SET_MIN_BOX, K::Check, "设置最小框", 510, top + 106, 100, 20, 0},
      {IDC_CHK_SET_MAX_BOX, K::Check, "设置最大框", 620, top + 106, 100, 20, 0},
  };
  auto at = std::find_if(rows.begin(), rows.end(), [&](const mfc::ControlTemplate& r) {
    return r.id == static_cast<UINT>(after);
  });
  // insert puts rows in front of its position, hence the step past the found row. The end iterator
  // must not be advanced, so with no match the rows are appended.
  rows.insert(at == rows.end() ? at : at + 1, shape.begin(), shape.end());
}

void ClearOtherShape(RuleDrawState& st, int rule, uint32_t type) {
  // An index out of range, such as -1 for no selection, falls on the nearest valid rule instead of
  // outside the array.
  ShapeState& s = st.shapes[std::clamp(rule, 0, kMaxRules - 1)];
  if (type == 0x01) std::memset(&s.polygon, 0, 16);
  else if (IsPolygonType(type)) s.line = {};
  // Both modes go off even for a type that is neither line nor polygon, for which no shape is
  // cleared.
  st.modes.drawLine = st.modes.drawPolygon = false;
}

// The type decides which part of param is read. Types other than the line return 0 and leave
// st.direction alone.
uint32_t LoadEventParams(RuleDrawState& st, int rule, uint32_t type, const VCA_EVENT_PARAM& param,
                         const EventValueRefs& v) {
  ShapeState& s = st.shapes[std::clamp(rule, 0, kMaxRules - 1)];
  uint32_t dir = 0;
  if (type == 0x01) {
    // The direction combo has three items, so a value above 2 becomes 0: a stored 3 selects the
    // first item.
    dir = param.line.direction <= 2 ? param.line.direction : 0;
    st.direction = dir;
    s.line = param.line.line;
  } else if (IsPolygonType(type)) {
    s.polygon = param.region.polygon;
    // The count from the record is replaced by what pointCount makes of it, so later readers of
    // the shape work from that number.
    s.polygon.pointNum = static_cast<uint32_t>(pointCount(s.polygon));
    // Three separate edits are fed from the one duration field, and two from the one value field.
    // Only the edit of the given type is written; the others keep their values.
    if (type == 0x08) v.intrusion = param.region.duration;
    else if (type == 0x80000000) v.cardDuration = param.region.duration;
    else if (IsDurationType(type)) v.duration = param.region.duration;
    else if (type == 0x80) v.runDistance = param.region.value;
    else if (type == 0x100) v.density = param.region.value;
  }
  // Set for line types too. The polygon was not loaded in that case, so the counter follows
  // whatever polygon the rule still holds.
  st.vertexCounter = pointCount(s.polygon);
  return dir;
}

void CollectEventParams(const RuleDrawState& st, int rule, uint32_t type, int directionItem,
                        const EventValueRefs& v, VCA_EVENT_PARAM& param) {
  const ShapeState& s = st.shapes[std::clamp(rule, 0, kMaxRules - 1)];
  if (type == 0x01) {
    param.line.line = s.line;
    // A combo without a selection reports -1, which is stored as direction 0.
    param.line.direction = directionItem >= 0 ? static_cast<uint32_t>(directionItem) : 0;
  } else if (IsPolygonType(type)) {
    param.region.polygon = s.polygon;
    // Durations are cut to 16 bits, so the edits must be in range before the call: 65537 would be
    // stored as 1. The choice of field mirrors LoadEventParams, and the two must change together.
    if (type == 0x08) param.region.duration = static_cast<uint16_t>(v.intrusion);
    else if (type == 0x80000000) param.region.duration = static_cast<uint16_t>(v.cardDuration);
    else if (IsDurationType(type)) param.region.duration = static_cast<uint16_t>(v.duration);
    else if (type == 0x80) param.region.value = v.runDistance;
    else if (type == 0x100) param.region.value = v.density;
  }
}

// The members of DrawCheckRefs are references, so the dialog's own variables are changed although
// c is const.
bool DrawCheckClicked(DrawCheck which, const DrawCheckRefs& c, bool previewRunning,
                      RuleDrawState& st, int rule) {
  ShapeState& s = st.shapes[std::clamp(rule, 0, kMaxRules - 1)];
  switch (which) {
    case DrawCheck::MinBox:
    case DrawCheck::MaxBox:
      if (!previewRunning) return false;
      // Ticking one box with the other box and the polygon ticked leaves only the new one at 1.
      // Unticking changes no other check but still counts as a change.
      if (which == DrawCheck::MinBox ? c.minBox : c.maxBox) {
        (which == DrawCheck::MinBox ? c.maxBox : c.minBox) = 0;
        c.polygon = c.line = 0;
      }
      return true;
    case DrawCheck::Line:
      s.rubberBand = c.line == 0;  // the flag the rule's polygon uses too
      if (c.line) c.minBox = c.maxBox = 0;
      return true;
    case DrawCheck::Polygon:
      if (c.polygon) {
        s.drawingEnabled = true;
        c.minBox = c.maxBox = 0;
      } else {
        // Unticking does not throw the drawing away here; the rule's shape goes to
        // FinishOpenPolygon, which deals with a polygon still open.
        FinishOpenPolygon(s);
      }
      return true;
  }
  return false;
}

bool EditRuleShape(const MSG* msg, const CWnd& preview, std::mutex& lock, RuleDrawState& st,
                   int rule, CWnd* owner, MessageSet messages, bool* mouse) {
  PreviewMouse in;
  *mouse = ReadPreviewMouse(msg, preview, &in);
  // Both this case and a mouse message the editor did not consume return false; *mouse tells the
  // caller which it was.
  if (!*mouse) return false;
  EditResult r;
  {
    std::lock_guard lk(lock);
    // One const editor serves every call and dialog. What must last from one mouse message to the
    // next lives in st, which is why the whole step runs under the lock.
    static const PolygonEditor editor;
    r = editor.handle(in.message, in.ctrl, in.inside, in.at, st.modes,
                      {&st.shapes[std::clamp(rule, 0, kMaxRules - 1)], &st.vertexCounter, &st.minBox, &st.maxBox});
  }
  // Shown only after the lock is released. A box waits for the user and keeps messages running, so
  // holding the mutex would stall whoever else needs it and could lock it twice on this thread.
  if (r.prompt != Prompt::None)
    client::langBox(promptText(r.prompt), promptAlternative(r.prompt, messages), owner);
  return r.consumed;
}

void ShowPendingPrompts(std::mutex& lock, RuleDrawState& st, CWnd* owner, MessageSet messages) {
  Prompt pending[2];
  {
    std::lock_guard lk(lock);
    // The prompts are moved to a local array under the lock and shown after it, for the same
    // reason as in EditRuleShape.
    TakePendingPrompts(st, pending);
  }
  for (Prompt p : pending)
    if (p != Prompt::None)
      client::langBox(promptText(p), promptAlternative(p, messages), owner);
}

void PaintRuleOverlay(HDC dc, const RuleOverlayPlan& plan) {
  // Set up before the test of plan.paint, so the text mode and colour are in place even when
  // nothing is painted.
  BeginOverlay(dc);
  if (!plan.paint) return;
  if (plan.isLine) PaintAlertLine(dc, plan.line, kRuleColour, plan.index);
  if (plan.isPolygon) PaintPolygon(dc, plan.polygon, kRuleColour, plan.index);
  // Painted last, so the size boxes lie over the rule's line or polygon.
  PaintSizeBoxes(dc, plan.boxes, plan.boxCount, kSizeBoxColour);
}

void DrawModeChecks(const MVNET_VCA_DRAW_MODE& mode, int (&checks)[4]) {
  // The order target, rule, picture target, picture rule is shared with WriteDrawMode; a change
  // here must be made there too.
  checks[0] = mode.encTarget ? 1 : 0;
  checks[1] = mode.encRule ? 1 : 0;
  checks[2] = mode.picTarget ? 1 : 0;
  checks[3] = mode.picRule ? 1 : 0;
}

BOOL WriteDrawMode(LONG loginId, int channel, int deviceIndex, const int (&checks)[4],
                   MVNET_VCA_DRAW_MODE& mode) {
  // Only bytes 4..7 change; the rest goes back as read. The record keeps what the device holds:
  // it takes the checks only once they are sent.
  MVNET_VCA_DRAW_MODE next = mode;
  next.encTarget = checks[0] ? 1 : 0;
  next.encRule = checks[1] ? 1 : 0;
  next.picTarget = checks[2] ? 1 : 0;
  next.picRule = checks[3] ? 1 : 0;
  const BOOL ok = MVNET_SetVCADrawMode(loginId, channel, &next);
  LogVcaCall(deviceIndex, ok, "MVNET_VCA_DRAW_MODE %d", channel);
  if (ok) mode = next;
  return ok;
}

void RestartVcaLib(LONG loginId, int channel, int deviceIndex) {
  // The outcome is logged either way; only a failure interrupts the user with a box.
  const BOOL ok = MVNET_VCA_RestartLib(loginId, channel);
  LogVcaCall(deviceIndex, ok, "MVNET_VCA_RestartLib %d", channel);
  if (!ok) NumberBox("智能通道%d智能库重启失败", "VcaChannel%d failed to restart VCA library", channel);
}

void DDX_DaySegments(CDataExchange* dx, int (&day)[8]) {
  // The IDs follow the order of DaySegments::v, which ShowDay and StoreEditedDay copy straight
  // through.
  const int ids[8] = {IDC_EDIT_HOUR11, IDC_EDIT_MIN11, IDC_EDIT_HOUR12, IDC_EDIT_MIN12,
                      IDC_EDIT_HOUR21, IDC_EDIT_MIN21, IDC_EDIT_HOUR22, IDC_EDIT_MIN22};
  for (int i = 0; i < 8; ++i) DDX_Text(dx, ids[i], day[i]);
}

void HandleChecks(uint32_t bits, int (&checks)[5]) {
  // Bit i goes to check i: 0x15 gives 1, 0, 1, 0, 1.
  for (int i = 0; i < 5; ++i) checks[i] = (bits >> i) & 1;
}

uint32_t HandleBits(const int (&checks)[5]) {
  uint32_t bits = 0;
  // Only bits 0 to 4 can come back. A value of 0x25 read by HandleChecks returns as 0x05, so a
  // caller that needs higher bits must keep them itself.
  for (int i = 0; i < 5; ++i) bits |= (checks[i] ? 1u : 0u) << i;
  return bits;
}

void FillCheckList(CCheckListBox& list, const char* format, int count, const uint8_t* flags) {
  list.ResetContent();
  for (int i = 0; i < count; ++i) {
    CString t;
    t.Format(format, i + 1);
    // flags must hold at least count entries. ReadCheckList takes item i for flag i, so the list
    // has to keep the order of insertion.
    list.SetCheck(list.AddString(t), flags[i] ? 1 : 0);
  }
}

void ReadCheckList(const CCheckListBox& list, int count, uint8_t* flags) {
  // Flags beyond the end of a shorter list keep their values, and a check state other than 1 is
  // stored as 0.
  for (int i = 0; i < count && i < list.GetCount(); ++i) flags[i] = list.GetCheck(i) == 1 ? 1 : 0;
}


void FillEventCombo(CComboBox& combo, uint32_t eventMask) {
  combo.ResetContent();
  for (const EventType& et : EventTypes()) {
    if (!(eventMask & et.bit)) continue;
    char text[128];
    SelectLangText(text, et.name, et.alternative);
    // The data is the type bit itself. ItemOfData compares as int, so 0x80000000 is found when the
    // value sought is converted to int as well.
    combo.SetItemData(combo.AddString(text), et.bit);
  }
}

void ShowEventParams(std::mutex& lock, RuleDrawState& st, int rule, uint32_t type,
                     const VCA_EVENT_PARAM& param, const EventValueRefs& values, CComboBox& direction,
                     CComboBox& sensitivity, uint32_t& lineDirection) {
  uint32_t dir;
  {
    std::lock_guard lk(lock);
    // This fills the variables behind the edits but does not show them; the caller still has to
    // run the data exchange.
    dir = LoadEventParams(st, rule, type, param, values);
  }
  // For other types the combo and lineDirection keep their former values.
  if (type == 0x01) {
    direction.SetCurSel(static_cast<int>(dir));
    lineDirection = dir;
  }
  sensitivity.SetCurSel(0);
}

bool ClickDrawCheck(CDialog& dlg, DrawCheck which, const DrawCheckRefs& checks, bool previewRunning,
                    std::mutex& lock, RuleDrawState& st, int rule) {
  bool changed;
  {
    std::lock_guard lk(lock);
    changed = DrawCheckClicked(which, checks, previewRunning, st, rule);
  }
  // UpdateData(FALSE) writes all exchanged variables to the controls, so anything typed but not
  // yet read would be overwritten. It runs after the lock is released.
  if (changed) dlg.UpdateData(FALSE);
  return changed;
}

void ShowEventType(CWnd& dlg, uint32_t type, const EventControlIds& ids, int& drawLine, int& drawPolygon,
                   std::mutex& lock, RuleDrawState& st, int rule) {
  ShowEventControls(dlg, type, ids);
  // These are the dialog's copies of the checks, while ClearOtherShape switches off the matching
  // modes in st. Both are needed, or the boxes and the drawing would disagree.
  drawLine = drawPolygon = 0;
  std::lock_guard lk(lock);
  ClearOtherShape(st, rule, type);
}

void PublishRuleChecks(std::mutex& lock, RuleDrawState& st, const DrawCheckRefs& checks, bool ruleActive,
                       bool sizeFilter, int rule, uint32_t eventType, uint32_t direction) {
  // One lock covers all the fields, so a reader holding it does not meet the new rule index with
  // the old event type.
  std::lock_guard lk(lock);
  // Filled by position: polygon, line, smallest box, largest box must match the order in which the
  // modes are declared.
  st.modes = {checks.polygon != 0, checks.line != 0, checks.minBox != 0, checks.maxBox != 0};
  st.ruleActive = ruleActive;
  st.sizeFilter = sizeFilter;
  st.ruleIndex = rule;
  st.eventType = eventType;
  st.direction = direction;
}

void ShowDay(const MVNET_SCHEDTIME (&schedule)[kScheduleDays][kScheduleSegments], int day, int (&edits)[8]) {
  const DaySegments d = DayOf(schedule, day);
  std::copy(std::begin(d.v), std::end(d.v), edits);
}

bool StoreEditedDay(MVNET_SCHEDTIME (&schedule)[kScheduleDays][kScheduleSegments], int day,
                    const int (&edits)[8], CWnd* owner) {
  DaySegments d;
  std::copy(std::begin(edits), std::end(edits), d.v);
  // A null result means the times may be stored. The check runs before StoreDay, so a refused time
  // leaves the schedule as it was.
  if (const ScheduleProblem* p = CheckScheduleTime(d)) {
    client::langBox(p->text, p->alternative, owner);
    return false;
  }
  StoreDay(schedule, day, d);
  return true;
}

CDlgVcaBase::Edits DayEdits(MVNET_SCHEDTIME (&schedule)[kScheduleDays][kScheduleSegments], int day,
                            const int (&edits)[8], CWnd* owner) {
  // schedule and edits are captured by reference and must outlive the returned object. day and
  // owner are copied, so the pair stays bound to this day even after the dialog moves to another.
  return {[&schedule, day, &edits] {
            int stored[8];
            ShowDay(schedule, day, stored);
            // Compares values rather than noting keystrokes: an hour changed from 8 to 9 and back
            // to 8 counts as unchanged.
            return !std::equal(std::begin(stored), std::end(stored), std::begin(edits));
          },
          [&schedule, day, &edits, owner] { return StoreEditedDay(schedule, day, edits, owner); }};
}

}  // namespace client::analysis
