// The calibration's still picture: CFileHelper reads a file (Windows paths through the drive
// table) and CPicture holds the decoded picture and draws it scaled on a device context.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include <gdi/gdi.h>

class QImage;

class CFileHelper {
 public:
  CFileHelper() = default;
  ~CFileHelper() { Close(); }
  CFileHelper(const CFileHelper&) = delete;
  CFileHelper& operator=(const CFileHelper&) = delete;
  // mode 1 reads ("rb"), 0 writes ("wb"); TRUE when the file is open.
  BOOL Open(const char* path, int mode);
  // TRUE when all n bytes were read.
  BOOL Read(void* buffer, size_t n);
  // The file's length in bytes (-1 when it cannot be told); the position stays where it was.
  long Length();
  void Close();

 private:
  FILE* file_ = nullptr;
};

class CPicture {
 public:
  CPicture();
  ~CPicture();
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  // Releases what it holds, reads the file and decodes it: TRUE when a picture was loaded.
  BOOL Load(const char* path);
  // The picture's size in pixels of a 96-dpi screen, through its HIMETRIC size; 0 without one.
  int Width() const;
  int Height() const;
  // The whole picture scaled into the rectangle; -1 for width or height: the picture's own size.
  // Nothing happens without a picture.
  void Render(HDC dc, int x, int y, int width, int height) const;
  void Free();
  bool IsLoaded() const;

 private:
  std::unique_ptr<QImage> image_;
  std::vector<unsigned char> bytes_;  // the file's bytes the picture was made from
  int himetricWidth_ = 0, himetricHeight_ = 0;
};
