// One injectable service for everything that asks the user: message boxes, file and folder
// choosers, pop-up menus and modal dialogs. By default these are real Qt dialogs; tests install a
// ScriptedPrompts to read what was shown and give the answers.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <mfc/defs.h>
#include <mfc/menu.h>
#include <mfc/types.h>

class CWnd;
class CDialog;

namespace mfc {

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = MB_OK;
};

struct FileRequest {
  HWND owner = nullptr;
  bool open = true;
  std::string title;
  std::string filter;  // "Name (*.ext)|*.ext|...||"
  std::string defaultExt;
  std::string initialName;
  std::string initialDir;
  // An open request for several files: the answer holds one path per line.
  bool multiSelect = false;
};

struct FolderRequest {
  HWND owner = nullptr;
  std::string title;
  std::string initialDir;
};

struct MenuRequest {
  HWND owner = nullptr;
  int x = 0;
  int y = 0;
  std::vector<MenuItem> items;
};

class PromptService {
 public:
  virtual ~PromptService() = default;
  // Returns IDOK, IDCANCEL, IDYES, IDNO, ...
  virtual int messageBox(const MessageBoxRequest& request) = 0;
  virtual std::optional<std::string> chooseFile(const FileRequest& request) = 0;
  virtual std::optional<std::string> chooseFolder(const FolderRequest& request) = 0;
  // The chosen command, 0 for none.
  virtual UINT popupMenu(const MenuRequest& request) = 0;
  // A modal dialog is initialised and shown; its loop starts next.
  virtual void modalShown(CDialog& dialog) { (void)dialog; }
};

// Shows a message box from any thread. On the GUI thread it asks the service directly. From
// another thread (a library's drawing callback) an MB_OK box is handed to the GUI thread and IDOK
// returned at once, so that the calling thread never waits on the GUI; a box with a choice waits
// for the GUI thread's answer.
int showMessageBox(const MessageBoxRequest& request);

// The installed service (the Qt one when none is installed).
PromptService& prompts();
// Installs a service (not owned); null goes back to the Qt dialogs.
void setPromptService(PromptService* service);

// Real Qt dialogs.
class QtPrompts : public PromptService {
 public:
  int messageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> chooseFile(const FileRequest& request) override;
  std::optional<std::string> chooseFolder(const FolderRequest& request) override;
  UINT popupMenu(const MenuRequest& request) override;
};

// Records every request and answers from queues. A message box without a queued answer gets its
// first button (IDOK, IDYES, IDRETRY, IDABORT); a chooser without one is cancelled; a menu without
// one chooses nothing. A modal dialog runs the handler registered for its template ID, or the
// default handler; without either it is ended with IDCANCEL so that no test waits on it.
class ScriptedPrompts : public PromptService {
 public:
  ScriptedPrompts();  // installs itself
  ~ScriptedPrompts() override;  // uninstalls itself

  int messageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> chooseFile(const FileRequest& request) override;
  std::optional<std::string> chooseFolder(const FolderRequest& request) override;
  UINT popupMenu(const MenuRequest& request) override;
  void modalShown(CDialog& dialog) override;

  std::vector<MessageBoxRequest> boxes;
  std::deque<int> boxAnswers;
  std::vector<FileRequest> fileRequests;
  std::deque<std::optional<std::string>> fileAnswers;
  std::vector<FolderRequest> folderRequests;
  std::deque<std::optional<std::string>> folderAnswers;
  std::vector<MenuRequest> menus;
  std::deque<UINT> menuAnswers;
  std::vector<UINT> modalDialogs;  // template IDs in the order shown
  std::map<UINT, std::function<void(CDialog&)>> onModal;
  std::function<void(CDialog&)> onAnyModal;

  // The texts of the boxes shown so far.
  std::vector<std::string> boxTexts() const;

 private:
  PromptService* previous_;
};

}  // namespace mfc

int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);

// File chooser in the shape the system's dialogs use.
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAME_LITE {
  const char* lpstrTitle = nullptr;
  const char* lpstrInitialDir = nullptr;
  DWORD Flags = 0;
};

class CFileDialog {
 public:
  CFileDialog(BOOL open, const char* defaultExt = nullptr, const char* fileName = nullptr, DWORD flags = 0,
              const char* filter = nullptr, CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  virtual INT_PTR DoModal();
  CString GetPathName() const { return path_; }
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  OPENFILENAME_LITE m_ofn;

 private:
  bool open_;
  CString defaultExt_;
  CString fileName_;
  CString filter_;
  CWnd* parent_;
  CString path_;
};

// Folder chooser in the shape of the shell's folder browser.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using PIDLIST_ABSOLUTE = LPITEMIDLIST;
using LPCITEMIDLIST = const ITEMIDLIST*;
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
struct BROWSEINFO {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  char* pszDisplayName;  // at least MAX_PATH bytes, or null
  const char* lpszTitle;
  UINT ulFlags;
  void* lpfn;
  LPARAM lParam;
  int iImage;
};
using LPBROWSEINFO = BROWSEINFO*;
// Null when cancelled; free the result with CoTaskMemFree.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info);
// Copies the chosen folder (at most MAX_PATH - 1 bytes and a zero) into path.
BOOL SHGetPathFromIDList(LPCITEMIDLIST list, char* path);
void CoTaskMemFree(void* p);
