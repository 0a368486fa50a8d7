// Baseline JPEG (JFIF 1.01) encoder for planar YCbCr 4:2:0 pictures: width x height bytes of Y,
// then (width/2) x (height/2) bytes of Cb, then of Cr, rows from the top without padding.
// Width and height must be multiples of 8 (every picture format of the card and the player is).
// Chroma is brought to full size and every component is coded at sampling 1x1, with Huffman
// tables optimised for each picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace jpeg {

// Level chosen by a quality value: 11..94 rounded to tens (halves up) gives 1..9; any other value
// (95..100 would give 10, one past the highest level) keeps level 7.
int JpegQualityLevel(int quality);

// Upper bound on the bytes EncodeJpegMemory can produce for a picture of this size at any
// quality (markers, tables, and every coefficient at its longest code with every byte stuffed).
// Entry points whose callers pass no buffer size use it as the capacity.
std::size_t JpegWorstCaseSize(int width, int height);

class JpegEncoderImpl;

// One picture per object; the entry points below create and destroy one per call.
class JpegEncoder {
 public:
  JpegEncoder();  // level 7
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  void setQuality(int quality);  // by JpegQualityLevel
  void setLevel(int level);      // 0..9; others ignored
  int level() const;

  // Writes the picture to a host file (created or truncated, owner read/write). False when the
  // picture is not acceptable or the file cannot be created, written or closed.
  bool encodeToFile(const char* fileName, const uint8_t* picture, int width, int height);
  // Writes the picture into buffer; the byte count, or 0 when the picture is not acceptable or
  // the JPEG does not fit in capacity (nothing is then written past capacity).
  std::size_t encodeToMemory(uint8_t* buffer, std::size_t capacity, const uint8_t* picture, int width,
                             int height);

 private:
  std::unique_ptr<JpegEncoderImpl> impl_;
};

// Encodes one picture into a file. 1 on success, 0 when the encoder cannot be created, the
// picture is not acceptable, or the file cannot be created, written or closed.
int EncodeJpegFile(const char* fileName, const uint8_t* picture, int width, int height, int quality);

// Encodes one picture into buffer (at most capacity bytes). The byte count, or 0 when the encoder
// cannot be created, the picture is not acceptable or the JPEG does not fit.
std::size_t EncodeJpegMemory(uint8_t* buffer, std::size_t capacity, const uint8_t* picture, int width,
                             int height, int quality);

}  // namespace jpeg
