#include <mfc/prompt.h>
#include <mfc/stop_signals.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QFileDialog>
#include <QFontMetrics>
#include <QScreen>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QHeaderView>
#include <QTreeView>
#include <QLineEdit>
#include <QUrl>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <mfc/app.h>
#include <mfc/dialog.h>

#include <win/files.h>

#include "internal.h"
#include "texts.h"

namespace mfc {

namespace {

PromptService* gService = nullptr;

QWidget* ownerWidget(HWND owner) {
  CWnd* w = CWnd::FromHandle(owner);
  if (w == nullptr) w = AfxGetMainWnd();
  // While a modal dialog runs, what its blocked owner asks is the dialog's (a box over it gives
  // the keyboard back to it).
  return unblockedWindow(w != nullptr && w->widget() != nullptr ? w->widget()->window() : nullptr);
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

// "Text (*.txt)|*.txt|All (*.*)|*.*||" -> "Text (*.txt);;All (*)" with Qt's pattern lists. As on
// Windows, "*.*" matches every name, those without a dot too (Qt would take it literally).
QString qtFilter(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
    }
    out << QStringLiteral("%1 (%2)").arg(parts[i].section(" (", 0, 0), patterns.join(' '));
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

namespace {
// A box's text with a break allowed between any two characters of a word too wide for the box (a
// long path, a device's text without blanks): the box wraps it at its edge, as Windows' does,
// instead of growing past the screen. The breaks are zero-width spaces, not seen.
QString breakableAnywhere(const QString& text, const QWidget& box) {
  const QFontMetrics fm(box.font());
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  // Narrower than the narrowest text a box wraps at (half the screen, at most 500 pixels).
  const int widest = std::min(screen ? screen->availableGeometry().width() / 3 : 300, 300);
  QString out;
  out.reserve(text.size());
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && !text[end].isSpace()) ++end;
    const QString word = text.mid(start, end - start);
    if (fm.horizontalAdvance(word) <= widest) {
      out += word;
    } else {
      // Qt already breaks beside an ideograph or a full-width sign: breaks go only between two
      // other characters, and a Chinese sentence keeps its text as it was.
      auto wide = [](QChar c) { return c.unicode() >= 0x2E80; };
      for (qsizetype i = 0; i < word.size(); ++i) {
        out += word[i];
        if (i + 1 < word.size() && !word[i].isHighSurrogate() && !wide(word[i]) && !wide(word[i + 1]))
          out += QChar(0x200B);
      }
    }
    while (end < text.size() && text[end].isSpace()) out += text[end++];
    start = end;
  }
  return out;
}
}  // namespace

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
  box.setText(breakableAnywhere(QString::fromStdString(r.text), box));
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
    Text label;
  };
  std::vector<B> buttons;
  const B ok{QMessageBox::Ok, IDOK, Text::ButtonOk}, cancel{QMessageBox::Cancel, IDCANCEL, Text::ButtonCancel},
      yes{QMessageBox::Yes, IDYES, Text::ButtonYes}, no{QMessageBox::No, IDNO, Text::ButtonNo},
      retry{QMessageBox::Retry, IDRETRY, Text::ButtonRetry}, abort{QMessageBox::Abort, IDABORT, Text::ButtonAbort},
      ignore{QMessageBox::Ignore, IDIGNORE, Text::ButtonIgnore};
  switch (r.type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {ok, cancel}; break;
    case MB_YESNO: buttons = {yes, no}; break;
    case MB_YESNOCANCEL: buttons = {yes, no, cancel}; break;
    case MB_RETRYCANCEL: buttons = {retry, cancel}; break;
    case MB_ABORTRETRYIGNORE: buttons = {abort, retry, ignore}; break;
    default: buttons = {ok}; break;
  }
  QMessageBox::StandardButtons set;
  for (const B& b : buttons) set |= b.qt;
  box.setStandardButtons(set);
  // The buttons speak the client's language (Qt's own labels would be English).
  for (const B& b : buttons)
    if (QAbstractButton* button = box.button(b.qt)) button->setText(QString::fromUtf8(text(b.label)));
  size_t def = (r.type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[def].qt);
  auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const B& b : buttons) {
    if (b.qt == chosen) return b.id;
  }
  return (r.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

namespace {
// "C:\\DL2", "c:/x": a path in drive form, which the drive table maps.
bool driveForm(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The drives of the table in drive form ("C:\\"), in the table's order.
std::vector<std::string> driveRoots() {
  char drives[256] = {};
  std::vector<std::string> out;
  if (GetLogicalDriveStrings(sizeof drives, drives) < sizeof drives)
    for (const char* d = drives; *d != '\0'; d += std::strlen(d) + 1) out.emplace_back(d);
  return out;
}

// A chooser's starting folder: a drive's path is shown as the host folder it stands for.
QString hostFolder(const std::string& dir) {
  if (dir.empty()) return {};
  if (std::optional<std::string> host = win::toHostPath(dir)) return QString::fromStdString(*host);
  return QString::fromStdString(dir);
}

// A chosen file as the programs show and keep it: in drive form ("C:\\logo.bmp") when it lies on a
// drive of the table, else as the host has it.
std::string shownPath(const QString& host) {
  const std::string path = host.toStdString();
  return win::toDrivePath(path).value_or(path);
}

// The chooser's 查找范围 list shows its folders as the user types and reads paths: in drive form
// ("C:\media") for a folder on a drive of the table. Qt keeps its own model of that list and
// feeds it; this stands in front of it for what is shown only.
class DriveFormFolders : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    QVariant v = QIdentityProxyModel::data(index, role);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return v;
    const std::string shown = QDir::fromNativeSeparators(v.toString()).toStdString();
    if (shown.empty() || shown.front() != '/') return v;
    if (std::optional<std::string> drive = win::toDrivePath(shown)) return QString::fromStdString(*drive);
    return v;
  }
};

void showFoldersInDriveForm(QFileDialog& d) {
  auto* lookIn = d.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
  if (lookIn == nullptr || lookIn->model() == nullptr || dynamic_cast<DriveFormFolders*>(lookIn->model())) return;
  QAbstractItemModel* qtModel = lookIn->model();
  auto* shown = new DriveFormFolders(lookIn);
  // The combo deletes a model it owns when another is set: Qt's own model stays alive under the
  // proxy, which the combo owns.
  qtModel->setParent(shown);
  shown->setSourceModel(qtModel);
  const int current = lookIn->currentIndex();
  lookIn->setModel(shown);
  lookIn->setCurrentIndex(current);
}

// The Qt chooser (not the desktop's), labelled in the client's language.
void labelChooser(QFileDialog& d, Text accept) {
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setLabelText(QFileDialog::Accept, QString::fromUtf8(text(accept)));
  d.setLabelText(QFileDialog::Reject, QString::fromUtf8(text(Text::ButtonCancel)));
  d.setLabelText(QFileDialog::LookIn, QString::fromUtf8(text(Text::ChooserLookIn)));
  d.setLabelText(QFileDialog::FileName, QString::fromUtf8(text(Text::ChooserFileName)));
  d.setLabelText(QFileDialog::FileType, QString::fromUtf8(text(Text::ChooserFileType)));
  // Qt's type label has no buddy, so its "(&T)" would show the '&' and take no Alt+T.
  auto* typeLabel = d.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
  auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (typeLabel != nullptr && types != nullptr && typeLabel->buddy() == nullptr) typeLabel->setBuddy(types);
  showFoldersInDriveForm(d);
}
}  // namespace

namespace {
// The drives' folders beside the chooser's list, so that every drive can be reached.
void offerDrives(QFileDialog& d) {
  QList<QUrl> places;
  for (const std::string& root : driveRoots())
    if (std::optional<std::string> host = win::toHostPath(root)) places << QUrl::fromLocalFile(QString::fromStdString(*host));
  d.setSidebarUrls(places);
}

// The chooser's details (size, type, date) are shown whole: each column is as wide as what it
// holds, the name takes the rest (Qt's chooser gives them fixed widths and cuts "63.5 KiB").
void showColumnsWhole(QFileDialog& d) {
  if (auto* view = d.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  d.resize(d.sizeHint().expandedTo(QSize(720, 420)));
}

// What the user typed into a chooser's name field.
std::string typedName(const QFileDialog& d) {
  auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  return edit != nullptr ? edit->text().trimmed().toStdString() : std::string();
}

void warn(QFileDialog& d, Text t, const std::string& typed) {
  char message[600];
  std::snprintf(message, sizeof message, text(t), typed.c_str());
  QMessageBox box(QMessageBox::Warning, d.windowTitle(), QString::fromUtf8(message), QMessageBox::Ok, &d);
  box.button(QMessageBox::Ok)->setText(QString::fromUtf8(text(Text::ButtonOk)));
  box.exec();
}

// The folder chooser takes a folder typed in drive form ("C:\\DL2") through the drive table; Qt's
// own chooser would take it for a name in the folder shown.
class FolderChooser : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  QString typedFolder;  // the host folder of a folder typed in drive form

  void accept() override {
    const std::string typed = typedName(*this);
    if (!driveForm(typed)) {
      QFileDialog::accept();
      return;
    }
    const std::optional<std::string> host = win::toHostPath(typed);
    if (host && QFileInfo(QString::fromStdString(*host)).isDir()) {
      typedFolder = QString::fromStdString(*host);
      QDialog::accept();
      return;
    }
    warn(*this, Text::FolderNotFound, typed);
  }
};

// The file chooser takes a path typed in drive form ("C:\\rec\\a.mp4") the same way: a file is
// chosen (to open, it must be there; to save, its folder must), a folder is shown.
class FileChooser : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  QString typedFile;  // the host path of a file typed in drive form

  void accept() override {
    const std::string typed = typedName(*this);
    if (!driveForm(typed)) {
      QFileDialog::accept();
      return;
    }
    const std::optional<std::string> host = win::toHostPath(typed);
    const QFileInfo info(host ? QString::fromStdString(*host) : QString());
    if (host && info.isDir()) {
      setDirectory(info.absoluteFilePath());
      if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
      return;
    }
    if (host && (info.isFile() || (acceptMode() == AcceptSave && info.absoluteDir().exists()))) {
      typedFile = info.absoluteFilePath();
      QDialog::accept();
      return;
    }
    warn(*this, acceptMode() == AcceptSave ? Text::FolderNotFound : Text::FileNotFound, typed);
  }
};
}  // namespace

std::optional<std::string> QtPrompts::chooseFile(const FileRequest& r) {
  if (stopping()) return std::nullopt;
  QString initial = hostFolder(r.initialDir);
  FileChooser d(ownerWidget(r.owner), QString::fromStdString(r.title), initial, qtFilter(r.filter));
  if (!r.initialName.empty()) {
    const std::optional<std::string> host = driveForm(r.initialName) ? win::toHostPath(r.initialName) : std::nullopt;
    d.selectFile(QString::fromStdString(host.value_or(r.initialName)));
  }
  d.setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  d.setFileMode(!r.open ? QFileDialog::AnyFile : r.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  labelChooser(d, r.open ? Text::ChooserOpen : Text::ChooserSave);
  offerDrives(d);
  showColumnsWhole(d);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  if (!d.typedFile.isEmpty()) return shownPath(d.typedFile);
  const QStringList paths = d.selectedFiles();
  if (paths.isEmpty() || paths.front().isEmpty()) return std::nullopt;
  if (!(r.open && r.multiSelect)) return shownPath(paths.front());
  std::string lines;
  for (const QString& p : paths) lines += (lines.empty() ? "" : "\n") + shownPath(p);
  return lines;
}

std::optional<std::string> QtPrompts::chooseFolder(const FolderRequest& r) {
  if (stopping()) return std::nullopt;
  FolderChooser d(ownerWidget(r.owner), QString::fromStdString(r.title), hostFolder(r.initialDir));
  d.setFileMode(QFileDialog::Directory);
  d.setOption(QFileDialog::ShowDirsOnly);
  labelChooser(d, Text::ChooserChoose);
  offerDrives(d);
  showColumnsWhole(d);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  if (!d.typedFolder.isEmpty()) return d.typedFolder.toStdString();
  const QStringList paths = d.selectedFiles();
  if (paths.isEmpty() || paths.front().isEmpty()) return std::nullopt;
  return paths.front().toStdString();
}

UINT QtPrompts::popupMenu(const MenuRequest& r) {
  if (stopping()) return 0;
  QMenu menu(ownerWidget(r.owner));
  buildMenu(&menu, r.items);
  QAction* chosen = menu.exec(QPoint(r.x, r.y));
  return chosen != nullptr ? chosen->data().toUInt() : 0;
}

bool editMenu(QObject* target, const QContextMenuEvent& e) {
  auto* line = qobject_cast<QLineEdit*>(target);
  auto* plain = qobject_cast<QPlainTextEdit*>(target);
  if (plain == nullptr && target != nullptr)
    if (auto* p = qobject_cast<QPlainTextEdit*>(target->parent()); p != nullptr && p->viewport() == target) plain = p;
  if (line == nullptr && plain == nullptr) return false;
  // An edit's own menu, with the items and the words of the system's (Qt's would be English and
  // hold a Redo).
  const bool readOnly = line != nullptr ? line->isReadOnly() : plain->isReadOnly();
  const bool hidden = line != nullptr && line->echoMode() != QLineEdit::Normal;  // a password is not copied
  const bool selection = line != nullptr ? line->hasSelectedText() : plain->textCursor().hasSelection();
  const bool undo = line != nullptr ? line->isUndoAvailable() : plain->document()->isUndoAvailable();
  const QString all = line != nullptr ? line->text() : plain->toPlainText();
  const QString selected = line != nullptr ? line->selectedText() : plain->textCursor().selectedText();
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const bool pasteable = clipboard != nullptr && !clipboard->text().isEmpty();
  QWidget* edit = line != nullptr ? static_cast<QWidget*>(line) : plain;
  // As the edit's own menu: it pops up and the loop goes on (a menu run in a loop of its own here
  // would hold up whoever sent the menu event).
  auto* menu = new QMenu(edit);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QLineEdit> l(line);
  QPointer<QPlainTextEdit> t(plain);
  auto add = [&](Text label, bool enabled, void (*onLine)(QLineEdit*), void (*onText)(QPlainTextEdit*)) {
    QAction* a = menu->addAction(QString::fromUtf8(text(label)));
    a->setEnabled(enabled);
    QObject::connect(a, &QAction::triggered, edit, [l, t, onLine, onText] {
      if (l) onLine(l.data());
      if (t) onText(t.data());
    });
  };
  add(Text::EditUndo, undo && !readOnly, [](QLineEdit* e) { e->undo(); }, [](QPlainTextEdit* e) { e->undo(); });
  menu->addSeparator();
  add(Text::EditCut, selection && !readOnly && !hidden, [](QLineEdit* e) { e->cut(); }, [](QPlainTextEdit* e) { e->cut(); });
  add(Text::EditCopy, selection && !hidden, [](QLineEdit* e) { e->copy(); }, [](QPlainTextEdit* e) { e->copy(); });
  add(Text::EditPaste, pasteable && !readOnly, [](QLineEdit* e) { e->paste(); }, [](QPlainTextEdit* e) { e->paste(); });
  add(Text::EditDelete, selection && !readOnly, [](QLineEdit* e) { e->del(); }, [](QPlainTextEdit* e) { e->textCursor().removeSelectedText(); });
  menu->addSeparator();
  add(Text::EditSelectAll, !all.isEmpty() && selected.size() < all.size(), [](QLineEdit* e) { e->selectAll(); },
      [](QPlainTextEdit* e) { e->selectAll(); });
  menu->popup(e.globalPos());
  return true;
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
  // What a script does next starts as a user's would, once the dialog holds the keyboard: an X
  // server hands it the focus a while after it shows (long on a busy machine), and a key sent
  // before that reaches the opener.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    QPointer<QWidget> w = dialog.widget();
    pumpUntil([&] { return w.isNull() || !w->isVisible() || QApplication::activeWindow() == w; }, 3000);
  }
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
  // Without a folder of its own it opens in the first drive's folder, as the folder chooser does
  // (never in the program's host folder, which lies outside the drives).
  if (r.initialDir.empty())
    if (const std::vector<std::string> roots = mfc::driveRoots(); !roots.empty()) r.initialDir = roots.front();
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
  // It opens in the first drive's folder (the computer's drives, on Windows).
  if (const std::vector<std::string> roots = mfc::driveRoots(); !roots.empty()) r.initialDir = roots.front();
  // The chooser shows the host's folders; the programs work with the drives of the table, so the
  // chosen folder comes back in drive form ("C:\\DL2"). One outside every drive is refused with a
  // word on where to choose, and the chooser comes again (bounded: a service that answers the
  // same every time cannot keep it open).
  std::optional<std::string> path;
  for (int tries = 0; tries < 100 && !path; ++tries) {
    std::optional<std::string> chosen = mfc::prompts().chooseFolder(r);
    if (!chosen) return nullptr;
    if (mfc::driveForm(*chosen)) {
      path = std::move(chosen);
      break;
    }
    path = win::toDrivePath(*chosen);
    if (path) break;
    std::string list;
    for (const std::string& d : mfc::driveRoots()) list += (list.empty() ? "" : "、") + d;
    char text[512];
    std::snprintf(text, sizeof text, mfc::text(mfc::Text::FolderOutsideDrives), list.c_str());
    mfc::MessageBoxRequest box;
    box.owner = info->hwndOwner;
    box.text = text;
    box.caption = AfxGetAppName();
    box.type = MB_OK | MB_ICONWARNING;
    mfc::showMessageBox(box);
  }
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
