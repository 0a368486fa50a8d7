#include <mfc/prompt.h>
#include <mfc/stop_signals.h>

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cstdlib>
#include <cstring>

#include <mfc/app.h>
#include <mfc/dialog.h>

#include "internal.h"

namespace mfc {

namespace {

PromptService* gService = nullptr;

QWidget* ownerWidget(HWND owner) {
  CWnd* w = CWnd::FromHandle(owner);
  if (w == nullptr) w = AfxGetMainWnd();
  return w != nullptr && w->widget() != nullptr ? w->widget()->window() : nullptr;
}

int firstButton(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

// "Text (*.txt)|*.txt|All (*.*)|*.*||" -> "Text (*.txt);;All (*.*)" with Qt's pattern lists.
QString qtFilter(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    out << QStringLiteral("%1 (%2)").arg(parts[i].section(" (", 0, 0), patterns);
  }
  return out.join(QStringLiteral(";;"));
}

void buildMenu(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (item.flags & MF_SEPARATOR) {
      menu->addSeparator();
    } else if (item.flags & MF_POPUP) {
      buildMenu(menu->addMenu(QString::fromStdString(item.text)), item.items);
    } else {
      QAction* a = menu->addAction(QString::fromStdString(item.text));
      a->setData(item.id);
      a->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
      a->setCheckable((item.flags & MF_CHECKED) != 0);
      a->setChecked((item.flags & MF_CHECKED) != 0);
    }
  }
}

}  // namespace

int showMessageBox(const MessageBoxRequest& r) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) return prompts().messageBox(r);
  if ((r.type & MB_TYPEMASK) == MB_OK) {
    QMetaObject::invokeMethod(app, [r] { prompts().messageBox(r); }, Qt::QueuedConnection);
    return IDOK;
  }
  int result = IDCANCEL;
  QMetaObject::invokeMethod(app, [&r, &result] { result = prompts().messageBox(r); }, Qt::BlockingQueuedConnection);
  return result;
}

PromptService& prompts() {
  static QtPrompts qt;
  return gService != nullptr ? *gService : qt;
}

void setPromptService(PromptService* service) { gService = service; }

int QtPrompts::messageBox(const MessageBoxRequest& r) {
  // While the program stops nothing is asked: a plain box is taken as read, a choice as declined.
  if (stopping()) {
    switch (r.type & MB_TYPEMASK) {
      case MB_OK: return IDOK;
      case MB_YESNO: return IDNO;
      case MB_ABORTRETRYIGNORE: return IDABORT;
      default: return IDCANCEL;
    }
  }
  QMessageBox box(ownerWidget(r.owner));
  box.setWindowTitle(QString::fromStdString(r.caption));
  box.setText(QString::fromStdString(r.text));
  switch (r.type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct B {
    QMessageBox::StandardButton qt;
    int id;
  };
  std::vector<B> buttons;
  switch (r.type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_YESNOCANCEL: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons set;
  for (const B& b : buttons) set |= b.qt;
  box.setStandardButtons(set);
  size_t def = (r.type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[def].qt);
  auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const B& b : buttons) {
    if (b.qt == chosen) return b.id;
  }
  return (r.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

std::optional<std::string> QtPrompts::chooseFile(const FileRequest& r) {
  if (stopping()) return std::nullopt;
  QString initial = QString::fromStdString(r.initialDir);
  if (!r.initialName.empty()) initial = initial.isEmpty() ? QString::fromStdString(r.initialName)
                                                          : initial + '/' + QString::fromStdString(r.initialName);
  if (r.open && r.multiSelect) {
    const QStringList paths =
        QFileDialog::getOpenFileNames(ownerWidget(r.owner), QString::fromStdString(r.title), initial, qtFilter(r.filter));
    if (paths.isEmpty()) return std::nullopt;
    return paths.join('\n').toStdString();
  }
  QString path = r.open ? QFileDialog::getOpenFileName(ownerWidget(r.owner), QString::fromStdString(r.title), initial,
                                                       qtFilter(r.filter))
                        : QFileDialog::getSaveFileName(ownerWidget(r.owner), QString::fromStdString(r.title), initial,
                                                       qtFilter(r.filter));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtPrompts::chooseFolder(const FolderRequest& r) {
  if (stopping()) return std::nullopt;
  QString path = QFileDialog::getExistingDirectory(ownerWidget(r.owner), QString::fromStdString(r.title),
                                                   QString::fromStdString(r.initialDir));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

UINT QtPrompts::popupMenu(const MenuRequest& r) {
  if (stopping()) return 0;
  QMenu menu(ownerWidget(r.owner));
  buildMenu(&menu, r.items);
  QAction* chosen = menu.exec(QPoint(r.x, r.y));
  return chosen != nullptr ? chosen->data().toUInt() : 0;
}

ScriptedPrompts::ScriptedPrompts() : previous_(gService) { gService = this; }
ScriptedPrompts::~ScriptedPrompts() { gService = previous_; }

int ScriptedPrompts::messageBox(const MessageBoxRequest& r) {
  boxes.push_back(r);
  if (boxAnswers.empty()) return firstButton(r.type);
  int a = boxAnswers.front();
  boxAnswers.pop_front();
  return a;
}

std::optional<std::string> ScriptedPrompts::chooseFile(const FileRequest& r) {
  fileRequests.push_back(r);
  if (fileAnswers.empty()) return std::nullopt;
  auto a = fileAnswers.front();
  fileAnswers.pop_front();
  return a;
}

std::optional<std::string> ScriptedPrompts::chooseFolder(const FolderRequest& r) {
  folderRequests.push_back(r);
  if (folderAnswers.empty()) return std::nullopt;
  auto a = folderAnswers.front();
  folderAnswers.pop_front();
  return a;
}

UINT ScriptedPrompts::popupMenu(const MenuRequest& r) {
  menus.push_back(r);
  if (menuAnswers.empty()) return 0;
  UINT a = menuAnswers.front();
  menuAnswers.pop_front();
  return a;
}

void ScriptedPrompts::modalShown(CDialog& dialog) {
  modalDialogs.push_back(dialog.templateId());
  if (auto it = onModal.find(dialog.templateId()); it != onModal.end()) {
    it->second(dialog);
  } else if (onAnyModal) {
    onAnyModal(dialog);
  } else {
    dialog.EndDialog(IDCANCEL);
  }
}

std::vector<std::string> ScriptedPrompts::boxTexts() const {
  std::vector<std::string> out;
  for (const auto& b : boxes) out.push_back(b.text);
  return out;
}

}  // namespace mfc

int AfxMessageBox(const char* text, UINT type, UINT) {
  mfc::MessageBoxRequest r;
  CWnd* main = AfxGetMainWnd();
  r.owner = main != nullptr ? main->m_hWnd : nullptr;
  r.text = text != nullptr ? text : "";
  r.caption = AfxGetAppName();
  r.type = type;
  return mfc::showMessageBox(r);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  mfc::MessageBoxRequest r;
  r.owner = m_hWnd;
  r.text = text != nullptr ? text : "";
  r.caption = caption != nullptr ? caption : AfxGetAppName();
  r.type = type;
  return mfc::showMessageBox(r);
}

CFileDialog::CFileDialog(BOOL open, const char* defaultExt, const char* fileName, DWORD flags, const char* filter,
                         CWnd* parent)
    : open_(open != 0), defaultExt_(defaultExt), fileName_(fileName), filter_(filter), parent_(parent) {
  m_ofn.Flags = flags;
}

INT_PTR CFileDialog::DoModal() {
  mfc::FileRequest r;
  r.owner = parent_ != nullptr ? parent_->m_hWnd : nullptr;
  r.open = open_;
  r.title = m_ofn.lpstrTitle != nullptr ? m_ofn.lpstrTitle : "";
  r.filter = filter_.str();
  r.defaultExt = defaultExt_.str();
  r.initialName = fileName_.str();
  r.initialDir = m_ofn.lpstrInitialDir != nullptr ? m_ofn.lpstrInitialDir : "";
  auto path = mfc::prompts().chooseFile(r);
  if (!path) return IDCANCEL;
  path_ = *path;
  if (!defaultExt_.IsEmpty() && GetFileExt().IsEmpty()) path_ += "." + defaultExt_;
  return IDOK;
}

CString CFileDialog::GetFileName() const {
  int slash = std::max(path_.ReverseFind('/'), path_.ReverseFind('\\'));
  return path_.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Left(dot) : name;
}

CString CFileDialog::GetFolderPath() const {
  int slash = std::max(path_.ReverseFind('/'), path_.ReverseFind('\\'));
  return slash >= 0 ? path_.Left(slash) : CString();
}

struct ITEMIDLIST {
  char path[MAX_PATH];
};

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info) {
  if (info == nullptr) return nullptr;
  mfc::FolderRequest r;
  r.owner = info->hwndOwner;
  r.title = info->lpszTitle != nullptr ? info->lpszTitle : "";
  auto path = mfc::prompts().chooseFolder(r);
  // A path that does not fit is refused rather than cut.
  if (!path || path->size() >= MAX_PATH) return nullptr;
  auto* list = static_cast<ITEMIDLIST*>(std::calloc(1, sizeof(ITEMIDLIST)));
  if (list == nullptr) return nullptr;
  std::strncpy(list->path, path->c_str(), MAX_PATH - 1);
  if (info->pszDisplayName != nullptr) {
    std::string name = path->substr(path->find_last_of("/\\") == std::string::npos ? 0 : path->find_last_of("/\\") + 1);
    std::strncpy(info->pszDisplayName, name.c_str(), MAX_PATH - 1);
    info->pszDisplayName[MAX_PATH - 1] = '\0';
  }
  return list;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST list, char* path) {
  if (list == nullptr || path == nullptr) return FALSE;
  std::memcpy(path, list->path, MAX_PATH);
  path[MAX_PATH - 1] = '\0';
  return path[0] != '\0';
}

void CoTaskMemFree(void* p) { std::free(p); }
