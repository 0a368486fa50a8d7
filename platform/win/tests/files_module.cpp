// Libraries by name and by ordinal, through a test library built with the export-list tooling.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <win/win.h>

namespace {

// The path comes from a macro that the build defines.
const std::string kLibPath = WIN_ORDLIB_PATH;

// Resolves links so that paths can be compared as text; a path that cannot be resolved is returned
// as given.
std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? buf : p;
}

using AddFn = int (*)(int, int);

TEST(Module, OrdinalsAndNamesResolveToTheSameFunctions) {
  HMODULE h = LoadLibrary(kLibPath.c_str());
  ASSERT_NE(h, nullptr);
  struct Case {
    unsigned ordinal;
    const char* name;
  };
  for (const Case& c : {Case{1, "OrdAdd"}, Case{2, "OrdTwice"}, Case{10, "OrdName"}}) {
    // MAKEINTRESOURCE puts the ordinal where the name pointer goes, so one function serves both
    // kinds of lookup and must tell them apart by value.
    FARPROC byOrdinal = GetProcAddress(h, MAKEINTRESOURCE(c.ordinal));
    EXPECT_NE(byOrdinal, nullptr) << c.ordinal;
    EXPECT_EQ(byOrdinal, GetProcAddress(h, c.name)) << c.name;
  }
  auto add = reinterpret_cast<AddFn>(GetProcAddress(h, MAKEINTRESOURCE(1)));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_NE(GetProcAddress(h, "OrdNoOrdinal"), nullptr);  // listed with "-": a name, no ordinal

  // These numbers lie before, between and after the ordinals looked up above; a gap must give
  // null, not a neighbouring function.
  for (unsigned missing : {0u, 3u, 8u, 11u}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(missing)), nullptr) << missing;
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Module, OnlyListedNamesAreExported) {
  void* raw = dlopen(kLibPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(raw, nullptr);
  // Checked with the system loader first, so that a hidden name is known to be absent from the
  // library itself and not just refused by GetProcAddress.
  EXPECT_NE(dlsym(raw, "OrdAdd"), nullptr);
  EXPECT_EQ(dlsym(raw, "OrdHidden"), nullptr);  // default visibility, not in the list
  dlclose(raw);

  HMODULE h = LoadLibrary(kLibPath.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetProcAddress(h, "OrdHidden"), nullptr);
  // A name the library only reaches through its dependencies is not its export.
  EXPECT_EQ(GetProcAddress(h, "LoadLibrary"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Module, WindowsNamesAndFailures) {
  const std::string dir = std::filesystem::path(kLibPath).parent_path().string();
  HMODULE byPath = LoadLibrary(kLibPath.c_str());
  HMODULE byDllName = LoadLibrary((dir + "/WIN_ORDLIB.dll").c_str());  // lib<name>.so, any case
  ASSERT_NE(byPath, nullptr);
  EXPECT_EQ(byDllName, byPath);
  // Both loads gave the same handle, but each needs its own FreeLibrary. After this one the
  // library is still loaded through byPath, until the second call further down ends its use.
  EXPECT_TRUE(FreeLibrary(byDllName));

  SetLastError(0);
  EXPECT_EQ(LoadLibrary("no_such_library_here.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibrary(nullptr), nullptr);

  int local = 0;
  // The address of a local variable is a readable pointer that LoadLibrary never returned, so it
  // must be refused as a handle.
  HMODULE bogus = reinterpret_cast<HMODULE>(&local);
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(bogus));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(bogus, "OrdAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(byPath));
  EXPECT_EQ(GetProcAddress(byPath, "OrdAdd"), nullptr);  // no longer ours
}

TEST(Module, ReloadRegistersTheTableAgain) {
  // The first round ends by freeing the library; the second shows that ordinals resolve again
  // after a reload and do not depend on what the first load left behind.
  for (int round = 0; round < 2; ++round) {
    HMODULE h = LoadLibrary(kLibPath.c_str());
    ASSERT_NE(h, nullptr);
    auto add = reinterpret_cast<AddFn>(GetProcAddress(h, MAKEINTRESOURCE(1)));
    ASSERT_NE(add, nullptr) << round;
    EXPECT_EQ(add(40, 2), 42);
    EXPECT_TRUE(FreeLibrary(h));
  }
}

TEST(Module, FileNamesAndFolders) {
  HMODULE h = LoadLibrary(kLibPath.c_str());
  ASSERT_NE(h, nullptr);
  const std::string lib = realPath(kLibPath);
  char buf[PATH_MAX];
  // The returned length leaves out the NUL, so it equals the size of the path.
  EXPECT_EQ(GetModuleFileName(h, buf, sizeof buf), lib.size());
  EXPECT_EQ(std::string(buf), lib);
  EXPECT_EQ(GetModuleFileName(h, buf, 5), 4u);  // cut to size - 1
  EXPECT_EQ(std::string(buf), lib.substr(0, 4));

  const std::string exe = realPath("/proc/self/exe");
  ASSERT_GT(GetModuleFileName(nullptr, buf, sizeof buf), 0u);
  EXPECT_EQ(std::string(buf), exe);

  FARPROC fn = GetProcAddress(h, "OrdAdd");
  // An address inside the library yields the library's folder, while no argument means the
  // program's own.
  EXPECT_EQ(win::moduleFolder(reinterpret_cast<const void*>(fn)), std::filesystem::path(lib).parent_path().string());
  EXPECT_EQ(win::moduleFolder(), std::filesystem::path(exe).parent_path().string());
  // Static, so that its address lies in the program's image; a local on the stack belongs to no
  // module.
  static int inProgram = 0;
  EXPECT_EQ(win::moduleFolder(&inProgram), std::filesystem::path(exe).parent_path().string());
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
