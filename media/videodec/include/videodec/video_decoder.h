// The card video decoder: one payload of a video stream frame in, one converted picture out.
// A plain C record behind an opaque handle; its inner routines are chosen when it is created.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct VideoDecoder;

// Set-output flags: bits 0..2 bytes per output pixel, bits 8..10 the output format.
enum VideoOutputFormat : uint32_t {
  kVideoOutputYuy2 = 1,
  kVideoOutputRgb32 = 2,
  kVideoOutputRgb24 = 3,
  kVideoOutputRgb565 = 4,
  kVideoOutputRgb555 = 5,
  kVideoOutputPlanar420 = 6,
};

// Decode flags.
enum : uint32_t {
  kVideoDecodeNoPostFilter = 1u << 0,
  kVideoDecodeRawPlanes = 1u << 1,
};

// Bytes a caller must supply to VideoDecoderCreate for a picture of this size; 0 for a size the
// decoder cannot take.
size_t VideoDecoderMemorySize(int width, int height);

// Creates a decoder for pictures of width x height (kept as given; planes are rounded up to 16).
// With memory null the decoder allocates its own block; otherwise memory must hold
// VideoDecoderMemorySize bytes and outlive the decoder. Null when the size is not supported or
// the allocation fails.
VideoDecoder* VideoDecoderCreate(int width, int height, void* memory);

// Chooses the output format and row stride (negative: bottom-up) for the next decodes. The format
// decides the bytes written per pixel; an index that is no format (0, 7) writes nothing.
void VideoDecoderSetOutput(VideoDecoder* decoder, int outputStride, uint32_t flags);

// Decodes one payload of `length` bytes and, when output is not null, writes the picture there.
// Returns the payload length from its header when a picture was decoded or a grey frame written;
// 0 when the payload is rejected (bad byte-order marker, header length below 8 or beyond
// `length`, `length` not a multiple of 4). Never reads past payload + length, never writes
// outside its planes or the output picture.
int VideoDecoderDecode(VideoDecoder* decoder, const uint8_t* payload, size_t length,
                       uint8_t* output, uint32_t flags);

// Post-filters a picture in the raw-plane layout (VideoDecoderRawPlanesSize bytes) with the last
// picture's quantiser and converts it into output; the decoder's own planes stay as they were.
// Returns 1 when output was written.
int VideoDecoderFilterPicture(VideoDecoder* decoder, const uint8_t* picture, uint8_t* output);

// Where a decoded picture lies in the decoder's own memory, laid out as an I420 picture of `rows`
// rows: Y rows `pitch` bytes apart, U at y + pitch * rows and V at u + pitch / 2 * rows / 2, their
// rows pitch / 2 apart. Only the top-left width x height (and half of it for U and V) is picture.
struct VideoDecodedPlanes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int pitch;
  int rows;
  int width;
  int height;
};

// Decodes like VideoDecoderDecode (the same checks, flags and result) but writes no output: the
// picture stays in the decoder, where `planes` (may be null) tells it lies. It stays there, as
// it is, until the next call that decodes or filters on this decoder.
int VideoDecoderDecodePlanes(VideoDecoder* decoder, const uint8_t* payload, size_t length,
                             uint32_t flags, VideoDecodedPlanes* planes);

// Writes the picture of the last VideoDecoderDecodePlanes call into output in the chosen output
// format, exactly as VideoDecoderDecode would have written it. 0 (nothing written) when another
// decode or filter call came between, or none was made.
int VideoDecoderWriteShown(const VideoDecoder* decoder, uint8_t* output);

// Frees the decoder's own memory block; caller-supplied memory is left alone.
void VideoDecoderDestroy(VideoDecoder* decoder);

// Bytes of the raw-plane layout (decode flag kVideoDecodeRawPlanes) and its row stride.
size_t VideoDecoderRawPlanesSize(const VideoDecoder* decoder);
int VideoDecoderRawStride(const VideoDecoder* decoder);

// The entry points as one table, filled once by the player library.
struct VideoDecoderEntries {
  VideoDecoder* (*create)(int width, int height, void* memory);
  void (*setOutput)(VideoDecoder* decoder, int outputStride, uint32_t flags);
  int (*decode)(VideoDecoder* decoder, const uint8_t* payload, size_t length, uint8_t* output,
                uint32_t flags);
  int (*filterPicture)(VideoDecoder* decoder, const uint8_t* picture, uint8_t* output);
  void (*destroy)(VideoDecoder* decoder);
  int (*decodePlanes)(VideoDecoder* decoder, const uint8_t* payload, size_t length, uint32_t flags,
                      VideoDecodedPlanes* planes);
  int (*writeShown)(const VideoDecoder* decoder, uint8_t* output);
};
void VideoDecoderGetEntries(VideoDecoderEntries* entries);

}  // extern "C"

namespace mv::videodec {

// Builds of the inner routines. Automatic picks the fastest one the processor has; a build the
// processor lacks falls back to the next lower one (Avx2 -> Ssse3 -> Sse2 -> Portable); each
// keeps the routines of the lower ones that it has no faster build of.
enum class RoutineSet { Automatic, Portable, Sse2, Ssse3, Avx2 };

// VideoDecoderCreate with a chosen build (tests and benchmarks compare the builds).
VideoDecoder* createDecoder(int width, int height, void* memory, RoutineSet routines);

}  // namespace mv::videodec
