// What the rule dialogs (behaviour, analyser) and the detection dialog do alike: the analysis
// counts and type list, the controls and values of an event type, the shape and check-box changes
// of the drawing state, the mouse over the preview, the painter's boxes, the overlay options and
// restart, the schedule edits and the lists with check boxes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include <gdi/gdi.h>
#include <mfc/check_list.h>
#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/prompts.h>
#include <analysis/rule_overlay.h>
#include <analysis/rule_schedule.h>

#include "vca_base.h"

namespace client::analysis {

// A call's log line (level 1 success, 2 failure); format may hold one %d for the channel.
void LogVcaCall(int deviceIndex, BOOL ok, const char* format, int channel);
// Analysis channel 1..18's entry of the control record; null for another number.
MVNET_VCA_CTRL_ENTRY* VcaCtrlEntry(MVNET_VCA_CTRLCFG& cfg, int channel);
// A box of one %d number from a text and its alternative.
void NumberBox(const char* text, const char* alternative, int value);

// The main window's ability counts (analysis, plate, basic, advanced, full, ATM) clamped, shown
// in editIds (same order), and its control record copied.
void ReadVcaCounts(CDialog& dlg, const int (&editIds)[6], int (&counts)[6], MVNET_VCA_CTRLCFG& ctrl);
// The six count edits with their captions, two rows from y 366 of the left column, put in before
// the row of ID `before` (in tab order where they stand); `plateId` is the plate count's edit (the
// analyser has one of its own).
void InsertVcaCountRows(std::vector<mfc::ControlTemplate>& rows, int plateId, int before);
// The analysis types that have channels, item data 1..5; the fifth entry reads atmName.
void FillVcaTypes(CComboBox& combo, const int (&counts)[6], const char* atmName);
// The item whose data is `value` among the first `scan` items; none when absent.
void SelectItemData(CComboBox& combo, int value, int scan = 1 << 30);
// The first of the first `scan` items whose item data is `value`, or -1.
int ItemOfData(const CComboBox& combo, int value, int scan = 1 << 30);
// The event types of a channel's ability mask, in the user's language, item data the type bit.
void FillEventCombo(CComboBox& combo, uint32_t eventMask);

// The controls of an event type that differ between the rule dialogs.
struct EventControlIds {
  int direction, stickerHint, cardHint;
};
// Every value control hidden, then those of `type` shown.
void ShowEventControls(CWnd& dlg, uint32_t type, const EventControlIds& ids);
// The template rows of the event type combo, the draw checks, direction, sensitivity, the value
// edits with their labels and hints, and the size filter, from row `top` of the rule column:
// inserted after the row of control `after`, so that the keyboard meets them where they show
// (the tab order is the order of the rows).
void InsertRuleShapeRows(std::vector<mfc::ControlTemplate>& rows, int top, const EventControlIds& ids,
                         const char* stickerHintText, int after);

// The value edits of the region types.
struct EventValueRefs {
  int& intrusion;
  int& duration;
  int& cardDuration;
  float& runDistance;
  float& density;
};

// Showing an event type: the rule's other shape cleared and the draw checks off (under the lock).
void ClearOtherShape(RuleDrawState& st, int rule, uint32_t type);
// The event's parameters into the rule's shape and the value edits (under the lock); the line's
// direction, 0..2, returned.
uint32_t LoadEventParams(RuleDrawState& st, int rule, uint32_t type, const VCA_EVENT_PARAM& param,
                         const EventValueRefs& values);
// The event's parameters shown: the shape and value edits (under the lock), for a line its
// direction in the combo and in the working rule's `lineDirection`, the sensitivity at its first item.
void ShowEventParams(std::mutex& lock, RuleDrawState& st, int rule, uint32_t type,
                     const VCA_EVENT_PARAM& param, const EventValueRefs& values, CComboBox& direction,
                     CComboBox& sensitivity, uint32_t& lineDirection);
// The rule's shape and the value edits into the event's parameters (under the lock); only the
// line and direction, or the polygon and the type's value, change.
void CollectEventParams(const RuleDrawState& st, int rule, uint32_t type, int directionItem,
                        const EventValueRefs& values, VCA_EVENT_PARAM& param);
// The four check boxes that steer drawing, as the dialog's data exchange holds them.
struct DrawCheckRefs {
  int& polygon;
  int& line;
  int& minBox;
  int& maxBox;
};
enum class DrawCheck { Polygon, Line, MinBox, MaxBox };
// One of them clicked (its new value already read): one box drawn at a time, and no shape while
// a box is (boxes only with a running preview); the rule's shape state follows (under the lock).
// False when nothing changes.
bool DrawCheckClicked(DrawCheck which, const DrawCheckRefs& checks, bool previewRunning,
                      RuleDrawState& st, int rule);
// The same from the dialog, whose checks have been read: the click applied (under the lock) and,
// when it changed anything, the checks shown again; true then.
bool ClickDrawCheck(CDialog& dlg, DrawCheck which, const DrawCheckRefs& checks, bool previewRunning,
                    std::mutex& lock, RuleDrawState& st, int rule);
// An event type's controls shown, the shape checks off and the rule's other shape cleared (under
// the lock).
void ShowEventType(CWnd& dlg, uint32_t type, const EventControlIds& ids, int& drawLine, int& drawPolygon,
                   std::mutex& lock, RuleDrawState& st, int rule);
// What the painter and the mouse hook read of the dialog (under the lock): the four checks, the
// rule's active and size-filter checks, its index, event type and line direction.
void PublishRuleChecks(std::mutex& lock, RuleDrawState& st, const DrawCheckRefs& checks, bool ruleActive,
                       bool sizeFilter, int rule, uint32_t eventType, uint32_t direction);

// A mouse message over the preview through the shared editor; true when it went no further.
// Any other message: false and *mouse false. Its boxes carry the dialog's set of alternatives.
bool EditRuleShape(const MSG* msg, const CWnd& preview, std::mutex& lock, RuleDrawState& st,
                   int rule, CWnd* owner, MessageSet messages, bool* mouse);
// The boxes the painter left, taken under the lock and shown.
void ShowPendingPrompts(std::mutex& lock, RuleDrawState& st, CWnd* owner, MessageSet messages);
// One callback's plan painted.
void PaintRuleOverlay(HDC dc, const RuleOverlayPlan& plan);

// The overlay options: the four checks from the record, and back (bytes 4..7 only) and written
// (the record takes them when the write succeeds).
void DrawModeChecks(const MVNET_VCA_DRAW_MODE& mode, int (&checks)[4]);
BOOL WriteDrawMode(LONG loginId, int channel, int deviceIndex, const int (&checks)[4],
                   MVNET_VCA_DRAW_MODE& mode);
// The analysis library restarted; its failure box.
void RestartVcaLib(LONG loginId, int channel, int deviceIndex);

// The eight edits of a day's two segments (start hour, minute, stop hour, minute; twice).
void DDX_DaySegments(CDataExchange* dx, int (&day)[8]);
// A day's segments into the eight edits (not yet shown).
void ShowDay(const MVNET_SCHEDTIME (&schedule)[kScheduleDays][kScheduleSegments], int day, int (&edits)[8]);
// The eight edits stored as the day's segments; a time that may not be stored is told in a box
// over owner and nothing changes (false).
bool StoreEditedDay(MVNET_SCHEDTIME (&schedule)[kScheduleDays][kScheduleSegments], int day,
                    const int (&edits)[8], CWnd* owner);
// What showing another day drops: the edits' times when they differ from day `day` as stored;
// kept as the day's 确定 keeps them. The references are read when asked.
CDlgVcaBase::Edits DayEdits(MVNET_SCHEDTIME (&schedule)[kScheduleDays][kScheduleSegments], int day,
                            const int (&edits)[8], CWnd* owner);
// Handling flags bits 0..4 and their checks.
void HandleChecks(uint32_t bits, int (&checks)[5]);
uint32_t HandleBits(const int (&checks)[5]);
// A list of `count` items ("输出%d" / "通道%d", numbered from 1) ticked from flags, and back.
// A device-given count held to 0..hi.
inline int ClampCount(int v, int hi) { return std::clamp(v, 0, hi); }
void FillCheckList(CCheckListBox& list, const char* format, int count, const uint8_t* flags);
void ReadCheckList(const CCheckListBox& list, int count, uint8_t* flags);

}  // namespace client::analysis
