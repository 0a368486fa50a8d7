// The 13 player-library functions this library uses, bound by ordinal from one module. Binding is
// all or nothing: with any of them missing nothing is bound and every call that needs the player
// fails cleanly.
#pragma once

#include <atomic>
#include <mutex>

#include <win/module.h>
#include <win/types.h>

namespace qxclient {

struct PlayerApi {
  BOOL (*InitDDraw)(HWND window) = nullptr;                                         // 1
  BOOL (*RealeseDDraw)() = nullptr;                                                 // 2
  BOOL (*Play)(LONG port, HWND window) = nullptr;                                   // 5
  BOOL (*Stop)(LONG port) = nullptr;                                                // 6
  BOOL (*SetVolume)(LONG port, DWORD volume) = nullptr;                             // 14
  BOOL (*StopSound)() = nullptr;                                                    // 15
  BOOL (*PlaySound)(LONG port) = nullptr;                                           // 16
  BOOL (*OpenStream)(LONG port, BYTE* header, DWORD headerSize, DWORD size) = nullptr;  // 17
  BOOL (*InputData)(LONG port, BYTE* data, DWORD size) = nullptr;                  // 18
  BOOL (*CloseStream)(LONG port) = nullptr;                                         // 19
  BOOL (*SetStreamOpenMode)(LONG port, DWORD mode) = nullptr;                       // 33
  BOOL (*SetPicQuality)(LONG port, BOOL quality) = nullptr;                         // 40
  BOOL (*CaptureImageEx)(LONG port, BYTE* picture, DWORD* size, DWORD* width, DWORD* height,
                         DWORD* timeStamp) = nullptr;                               // 82
};

// The player library's file name as the system loads it.
constexpr const char* kPlayerLibrary = "QXPlaySDK.dll";

class PlayerBinding {
 public:
  static PlayerBinding& instance();
  // Loads the module and binds the 13 ordinals; replaces an earlier binding. False (and unbound)
  // when the module or any ordinal is missing.
  bool bind(const char* fileName);
  bool bound() const { return bound_.load(); }
  // The bound table; only meaningful while bound() (the table never changes while handles exist).
  const PlayerApi& api() const { return api_; }

 private:
  std::mutex lock_;
  std::atomic<bool> bound_{false};
  HMODULE module_ = nullptr;
  PlayerApi api_;
};

inline const PlayerApi& player() { return PlayerBinding::instance().api(); }
inline bool playerBound() { return PlayerBinding::instance().bound(); }

}  // namespace qxclient
