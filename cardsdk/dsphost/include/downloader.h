// The DownLoader: reads a TriMedia executable, lays it out in a DSP's memory, gives its download
// parameters their values and writes the memory image. Every operation returns a DownLoaderError.
#pragma once

#include <cstdint>
#include <string>

enum DownLoaderError : int {
  DL_NoError = 0,
  DL_Unexpected = 1,
  DL_ReadFailed = 2,
  DL_NoMemory = 3,
  DL_NotBootSegment = 4,
  DL_Inconsistent = 5,
  DL_UnknownVersion = 6,
  DL_NotFound = 7,
  DL_Unresolved = 8,
  DL_SymbolUndefined = 9,
  DL_NotInitializedData = 10,
  DL_SdramTooSmall = 11,
  DL_BadAlignment = 12,
  DL_NotDownloadParameter = 13,
  DL_NodeTooLarge = 14,
  DL_TooManyNodes = 15,
  DL_InvalidHandle = 16,
  DL_MixedEndianness = 17,
  DL_NeedsPacking = 18,
};

const char* DownLoaderErrorText(int error);

struct DownLoaderHandleRecord;
using DownLoaderHandle = DownLoaderHandleRecord*;

// Opens the executable (no download context: each one is loaded alone).
int DownLoaderOpenFile(const char* path, DownLoaderHandle* out);
// As above over bytes in memory (tests and fuzzing); the bytes must outlive the handle.
int DownLoaderOpenMemory(const uint8_t* data, size_t size, DownLoaderHandle* out);
int DownLoaderSetParameter(DownLoaderHandle h, const char* name, uint32_t value);
int DownLoaderGetImageSize(DownLoaderHandle h, uint32_t* size, uint32_t* alignment);
int DownLoaderResolve(DownLoaderHandle h, uint32_t hostType, const uint32_t* mmioByNode, uint32_t nodeNumber,
                      uint32_t numberOfNodes, uint32_t clockFrequency, uint32_t base, uint32_t memorySize,
                      uint32_t cacheOption);
int DownLoaderGetEndian(DownLoaderHandle h, uint32_t* byteOrder);
int DownLoaderReadWord(DownLoaderHandle h, const char* name, uint32_t* value);
// Writes the image at host; never writes at or beyond host + capacity (error 11 when it would).
int DownLoaderWriteImage(DownLoaderHandle h, void* host, uint64_t capacity);
int DownLoaderClose(DownLoaderHandle h);
