/*
 * Keeps process-wide tables of menu templates and pictures by resource ID, and implements the
 * menu, bitmap and image list classes on top of them. A loaded menu is a private copy of its
 * template: a shared tree of items, in which each CMenu points at the node whose entries it edits.
 * Sub-menu objects share ownership of that tree but point into its vectors, so inserting or
 * deleting entries drops the ones handed out before. Showing a menu goes through the prompt
 * service, and the chosen command is returned or sent to the owner window. Bitmaps copy their
 * picture out of the table, and image lists cut or scale pictures into pixmaps.
 */
#include <mfc/menu.h>

#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <map>
#include <mutex>

#include <mfc/prompt.h>
#include <mfc/wnd.h>

namespace mfc {

namespace {
// Guards both tables below; hold it for every lookup and until the found entry has been copied.
std::mutex gResourcesLock;
// A local static is built on first use, so registrations made by static initialisers of other
// files find a ready table.
std::map<UINT, std::vector<MenuItem>>& menus() {
  static std::map<UINT, std::vector<MenuItem>> m;
  return m;
}
std::map<UINT, QImage>& bitmaps() {
  static std::map<UINT, QImage> m;
  return m;
}
}  // namespace

// A second registration under the same ID replaces the first; menus already loaded keep their own
// copy.
void registerMenuTemplate(UINT id, std::vector<MenuItem> items) {
  std::lock_guard lock(gResourcesLock);
  menus()[id] = std::move(items);
}

void registerBitmap(UINT id, const QImage& image) {
  std::lock_guard lock(gResourcesLock);
  bitmaps()[id] = image;
}

}  // namespace mfc

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

// An unknown ID returns FALSE before anything is touched, so the menu held so far stays as it was.
BOOL CMenu::LoadMenu(UINT id) {
  std::vector<mfc::MenuItem> items;
  {
    std::lock_guard lock(mfc::gResourcesLock);
    auto it = mfc::menus().find(id);
    if (it == mfc::menus().end()) return FALSE;
    items = it->second;
  }
  root_ = std::make_shared<mfc::MenuItem>();
  root_->flags = MF_POPUP;
  root_->items = std::move(items);
  node_ = root_.get();
  subMenus_.clear();
  return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
  root_ = std::make_shared<mfc::MenuItem>();
  root_->flags = MF_POPUP;
  node_ = root_.get();
  subMenus_.clear();
  return TRUE;
}

// Drops only this object's share of the tree; another CMenu on the same tree keeps it alive.
BOOL CMenu::DestroyMenu() {
  if (node_ == nullptr) return FALSE;
  subMenus_.clear();
  root_.reset();
  node_ = nullptr;
  return TRUE;
}

const std::vector<mfc::MenuItem>& CMenu::items() const {
  static const std::vector<mfc::MenuItem> kNone;
  return node_ != nullptr ? node_->items : kNone;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
  if (node_ == nullptr) return FALSE;
  return InsertMenu(static_cast<UINT>(node_->items.size()), flags | MF_BYPOSITION, id, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const char* text) {
  if (node_ == nullptr) return FALSE;
  mfc::MenuItem item;
  // MF_BYPOSITION says how to read the position argument and is not a state of the item, so it is
  // not stored.
  item.flags = flags & ~MF_BYPOSITION;
  item.id = (flags & (MF_SEPARATOR | MF_POPUP)) ? 0 : static_cast<UINT>(id);
  item.text = text != nullptr ? text : "";
  size_t at = node_->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends: 9 in a menu of 3 entries inserts at 3.
    at = std::min<size_t>(position, node_->items.size());
  } else {
    // By command, the new item goes before the entry with that ID in this menu only, sub-menus are
    // not searched. Without a match it is appended; among duplicates the last one counts.
    for (size_t i = 0; i < node_->items.size(); ++i) {
      if (node_->items[i].id == position) at = i;
    }
  }
  node_->items.insert(node_->items.begin() + static_cast<ptrdiff_t>(at), std::move(item));
  subMenus_.clear();  // positions moved
  return TRUE;
}

// Container and index are written only on success. The returned pointer leads into the tree and is
// good until the list holding it changes.
mfc::MenuItem* CMenu::find(UINT item, UINT flags, std::vector<mfc::MenuItem>** container, size_t* index) {
  if (node_ == nullptr) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= node_->items.size()) return nullptr;
    *container = &node_->items;
    *index = item;
    return &node_->items[item];
  }
  // By command: this menu and its sub-menus.
  std::vector<std::vector<mfc::MenuItem>*> todo{&node_->items};
  while (!todo.empty()) {
    auto* list = todo.back();
    todo.pop_back();
    // A whole list is checked before the sub-menus it queues, so an ID found in this menu wins
    // over the same ID deeper down. Pop-ups and separators never match by command.
    for (size_t i = 0; i < list->size(); ++i) {
      mfc::MenuItem& m = (*list)[i];
      if ((m.flags & MF_POPUP) != 0) {
        todo.push_back(&m.items);
      } else if ((m.flags & MF_SEPARATOR) == 0 && m.id == item) {
        *container = list;
        *index = i;
        return &m;
      }
    }
  }
  return nullptr;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
  std::vector<mfc::MenuItem>* list = nullptr;
  size_t index = 0;
  if (find(position, flags, &list, &index) == nullptr) return FALSE;
  list->erase(list->begin() + static_cast<ptrdiff_t>(index));
  subMenus_.clear();
  return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, const char* text) {
  std::vector<mfc::MenuItem>* list = nullptr;
  size_t index = 0;
  mfc::MenuItem* m = find(position, flags, &list, &index);
  if (m == nullptr) return FALSE;
  // The flags are replaced as a whole: a check mark or grayed state is lost unless passed again.
  // Positions stay, so sub-menu objects are kept.
  m->flags = flags & ~MF_BYPOSITION;
  m->id = (flags & (MF_SEPARATOR | MF_POPUP)) ? 0 : static_cast<UINT>(id);
  m->text = text != nullptr ? text : "";
  return TRUE;
}

// Returns the previous check state, or -1 as an unsigned value when the item is not found.
UINT CMenu::CheckMenuItem(UINT item, UINT check) {
  std::vector<mfc::MenuItem>* list = nullptr;
  size_t index = 0;
  mfc::MenuItem* m = find(item, check & MF_BYPOSITION, &list, &index);
  if (m == nullptr) return static_cast<UINT>(-1);
  UINT old = m->flags & MF_CHECKED;
  m->flags = (m->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  std::vector<mfc::MenuItem>* list = nullptr;
  size_t index = 0;
  mfc::MenuItem* m = find(item, enable & MF_BYPOSITION, &list, &index);
  if (m == nullptr) return static_cast<UINT>(-1);
  UINT old = m->flags & (MF_GRAYED | MF_DISABLED);
  m->flags = (m->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

int CMenu::GetMenuItemCount() const { return node_ != nullptr ? static_cast<int>(node_->items.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
  if (node_ == nullptr || position < 0 || position >= static_cast<int>(node_->items.size())) return static_cast<UINT>(-1);
  const mfc::MenuItem& m = node_->items[static_cast<size_t>(position)];
  // A pop-up has no command, so it gives the same -1 as a bad position.
  if (m.flags & MF_POPUP) return static_cast<UINT>(-1);
  return m.id;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  std::vector<mfc::MenuItem>* list = nullptr;
  size_t index = 0;
  // The cast is sound because find changes nothing; it is non-const only for the pointers it hands
  // out.
  mfc::MenuItem* m = const_cast<CMenu*>(this)->find(item, flags, &list, &index);
  text = m != nullptr ? CString(m->text) : CString();
  return text.GetLength();
}

// Each call makes a new object, owned by this menu. The pointer dies when this menu is changed by
// insertion or deletion, reloaded or destroyed.
CMenu* CMenu::GetSubMenu(int position) {
  if (node_ == nullptr || position < 0 || position >= static_cast<int>(node_->items.size())) return nullptr;
  mfc::MenuItem& m = node_->items[static_cast<size_t>(position)];
  if ((m.flags & MF_POPUP) == 0) return nullptr;
  auto sub = std::make_unique<CMenu>();
  sub->root_ = root_;
  sub->node_ = &m;
  subMenus_.push_back(std::move(sub));
  return subMenus_.back().get();
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
  if (node_ == nullptr) return FALSE;
  mfc::MenuRequest request;
  request.owner = owner != nullptr ? owner->m_hWnd : nullptr;
  request.x = x;
  request.y = y;
  request.items = node_->items;
  // 0 means that nothing was chosen, so no command is sent for it.
  UINT command = mfc::prompts().popupMenu(request);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  if (command != 0 && owner != nullptr && (flags & TPM_NONOTIFY) == 0) {
    owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(command), 0), 0);
  }
  return command != 0;
}

// --- bitmaps and image lists -------------------------------------------------------------------

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

BOOL CBitmap::LoadBitmap(UINT id) {
  {
    std::lock_guard lock(mfc::gResourcesLock);
    auto it = mfc::bitmaps().find(id);
    if (it != mfc::bitmaps().end()) {
      image_ = std::make_unique<QImage>(it->second);
      return TRUE;
    }
  }
  // No picture for this resource: a small square coloured from the ID keeps images apart.
  image_ = std::make_unique<QImage>(16, 16, QImage::Format_ARGB32);
  image_->fill(QColor(1, 1, 1));
  QPainter p(image_.get());
  // The hue stays within 0 to 359: ID 10 gives 470 % 360 = 110.
  p.setBrush(QColor::fromHsv(static_cast<int>((id * 47) % 360), 180, 220));
  p.setPen(Qt::black);
  p.drawRect(2, 2, 11, 11);
  return TRUE;
}

const QImage& CBitmap::image() const {
  static const QImage kEmpty;
  return image_ ? *image_ : kEmpty;
}

BOOL CBitmap::DeleteObject() {
  bool had = static_cast<bool>(image_);
  image_.reset();
  return had;
}

CImageList::CImageList() : images_(new std::vector<QPixmap>) {}
CImageList::~CImageList() { delete images_; }

// Only the image size is used; images added earlier are dropped.
BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
  cx_ = cx;
  cy_ = cy;
  images_->clear();
  return TRUE;
}

// Returns the index of the first image added, or -1 without a picture. The mask colour is made
// transparent in a converted copy, and the bitmap keeps its pixels.
int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
  if (bitmap == nullptr || bitmap->image().isNull()) return -1;
  QImage img = bitmap->image().convertToFormat(QImage::Format_ARGB32);
  QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // Alpha is left out of the comparison, so only red, green and blue must match the mask.
      if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
    }
  }
  // A strip of several images is cut into cx-wide pieces.
  int first = static_cast<int>(images_->size());
  // With cx 16, a strip 40 wide gives pieces at 0 and 16, and the last 8 columns are dropped. A
  // picture narrower than cx still gives one piece.
  for (int x = 0; x + cx_ <= std::max(img.width(), cx_); x += cx_) {
    images_->push_back(QPixmap::fromImage(img.copy(x, 0, cx_, cy_)));
    if (img.width() <= cx_) break;
  }
  return first;
}

int CImageList::Add(const QImage& image) {
  if (image.isNull()) return -1;
  // The picture is stretched to the size set by Create, without keeping its proportions.
  images_->push_back(QPixmap::fromImage(image.scaled(cx_, cy_)));
  return static_cast<int>(images_->size()) - 1;
}

int CImageList::GetImageCount() const { return static_cast<int>(images_->size()); }

BOOL CImageList::DeleteImageList() {
  images_->clear();
  return TRUE;
}

// An index out of range gives a null pixmap.
QPixmap CImageList::pixmap(int index) const {
  if (index < 0 || index >= static_cast<int>(images_->size())) return {};
  return (*images_)[static_cast<size_t>(index)];
}
