// Pop-up menus (from templates in code or built at run time), bitmaps and image lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <mfc/defs.h>
#include <mfc/types.h>

class CWnd;
class QImage;
class QPixmap;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

namespace mfc {

struct MenuItem {
  UINT id = 0;  // 0 for separators and sub-menus
  std::string text;
  UINT flags = MF_STRING;  // MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_POPUP
  std::vector<MenuItem> items;  // of a sub-menu
};

// A menu resource: its top-level items (usually one MF_POPUP holding the context menu).
void registerMenuTemplate(UINT id, std::vector<MenuItem> items);
struct MenuTemplateRegistrar {
  MenuTemplateRegistrar(UINT id, std::vector<MenuItem> items) { registerMenuTemplate(id, std::move(items)); }
};

// A bitmap resource; LoadBitmap of an unregistered ID gives a plain placeholder picture.
void registerBitmap(UINT id, const QImage& image);

}  // namespace mfc

class CMenu {
 public:
  CMenu();
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL LoadMenu(UINT id);
  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr);
  BOOL DeleteMenu(UINT position, UINT flags);
  BOOL RemoveMenu(UINT position, UINT flags) { return DeleteMenu(position, flags); }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr);
  UINT CheckMenuItem(UINT item, UINT check);
  UINT EnableMenuItem(UINT item, UINT enable);
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;  // -1 (as UINT) for a sub-menu, 0 for a separator
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  // The sub-menu at position; owned by this menu.
  CMenu* GetSubMenu(int position);
  // Shows the menu at (x, y) in screen coordinates through the prompt service. With TPM_RETURNCMD
  // returns the chosen command (0 for none); otherwise sends it as WM_COMMAND to owner and returns
  // nonzero when one was chosen.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* = nullptr);

  const std::vector<mfc::MenuItem>& items() const;

 private:
  mfc::MenuItem* find(UINT item, UINT flags, std::vector<mfc::MenuItem>** container, size_t* index);
  std::shared_ptr<mfc::MenuItem> root_;  // the menu's items live in root_->items
  mfc::MenuItem* node_ = nullptr;        // this menu's node within root_ (sub-menus)
  std::vector<std::unique_ptr<CMenu>> subMenus_;
};

struct HBITMAP__;
using HBITMAP = HBITMAP__*;

class CBitmap {
 public:
  CBitmap();
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;
  BOOL LoadBitmap(UINT id);
  const QImage& image() const;
  // The handle names this object while it lives.
  HBITMAP GetSafeHandle() const { return image_ ? reinterpret_cast<HBITMAP>(const_cast<CBitmap*>(this)) : nullptr; }
  operator HBITMAP() const { return GetSafeHandle(); }
  static CBitmap* FromHandle(HBITMAP h) { return reinterpret_cast<CBitmap*>(h); }
  BOOL DeleteObject();

 private:
  std::unique_ptr<QImage> image_;
};

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

class CImageList {
 public:
  CImageList();
  ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // mask: pixels of this colour become transparent.
  int Add(CBitmap* bitmap, COLORREF mask);
  int Add(const QImage& image);
  int GetImageCount() const;
  BOOL DeleteImageList();
  // The image at index, or an empty pixmap.
  QPixmap pixmap(int index) const;

 private:
  int cx_ = 16;
  int cy_ = 16;
  std::vector<QPixmap>* images_;
};
