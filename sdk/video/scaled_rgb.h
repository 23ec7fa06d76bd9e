// ScaledRgb: a 4:2:0 picture (chroma interleaved or planar) converted to
// BGRA at any size. Luma and chroma are each resized with their own
// bilinear taps (see scale_taps.h; the chroma sited at the centre of its
// 2x2 block of luma), then converted as rgb = matrix * (yuv - offset).
// Threads: one caller at a time (the presenter's drawing thread). The
// converter owns one side thread (see side_thread.h) that converts the top
// half of each picture while the caller converts the bottom half: made with
// the sizes, joined when it is freed (Release, the destructor, or new
// sizes), and each Convert returns only once both halves are done.
// A presenter on a software rasteriser draws every picture from this, made
// at exactly the size it is drawn at: the drawing is then a plain copy of
// one texel per screen pixel, where sampling and converting the planes
// costs the rasteriser several times the CPU that the conversion does here.

#ifndef SDK_VIDEO_SCALED_RGB_H_
#define SDK_VIDEO_SCALED_RGB_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "video/picture_planes.h"
#include "video/scale_rows.h"
#include "video/scale_taps.h"
#include "video/side_thread.h"

class ScaledRgb {
 public:
  ScaledRgb();
  ~ScaledRgb();

  ScaledRgb(const ScaledRgb&) = delete;
  ScaledRgb& operator=(const ScaledRgb&) = delete;

  // Converts the `width` x `height` picture to `out_width` x `out_height`
  // pixels of four bytes (B, G, R, 255) in the owned buffer, reused from
  // picture to picture: the taps and the side thread are made anew only
  // when the sizes or the chroma layout change, the buffer only when the
  // output size does. `offset` (Y, Cb, Cr) and
  // `matrix` (column-major, columns Y, Cb, Cr, rows R, G, B) work on
  // samples normalised to 0..1, as YuvToRgb gives them. Returns the buffer,
  // rows stride() bytes apart (a multiple of 64, from a 64-byte boundary),
  // or null for a picture without planes or sizes that are not positive.
  const uint8_t* Convert(const PicturePlanes& picture,
                         int width,
                         int height,
                         int out_width,
                         int out_height,
                         const float offset[3],
                         const float matrix[9]);
  int stride() const { return stride_; }

  // Frees the buffer, the taps and the side thread, for a presenter that
  // stops drawing from this.
  void Release();

 private:
  struct Setup {
    int width = 0;
    int height = 0;
    bool interleaved = false;
    int out_width = 0;
    int out_height = 0;
    bool operator==(const Setup&) const = default;
  };
  // Source rows resized across, for a plane with fewer rows than the
  // output: each is resized once and blended into every output row that
  // reads it. A source row's slot is its number modulo the slots, as many
  // as the rows one output row reads, which are consecutive.
  class ResizedRows {
   public:
    void Make(int slots, int planes, int width);
    void Forget() { std::fill(held_.begin(), held_.end(), -1); }
    // Where `source`'s samples of `plane` are (or go).
    int16_t* Row(int source, int plane);
    // Makes `source` the row its slot holds; true when it was not already,
    // so that the caller resizes it there.
    bool Hold(int source);

   private:
    int slots_ = 0;
    int planes_ = 0;
    int width_ = 0;
    std::vector<int16_t> samples_;  // By slot, then plane.
    std::vector<int> held_;         // Per slot: the source row it holds, or -1.
  };
  // The rows one thread works in: blended source rows, then resized ones.
  struct Scratch {
    std::vector<const uint8_t*> sources;  // The source rows one output row blends,
    std::vector<int32_t> pairs;           // and their weights (see BlendRows).
    ResizedRows luma_across;
    ResizedRows chroma_across;  // Cb and Cr.
    std::vector<int16_t> luma;
    std::vector<int16_t> chroma_pairs;  // Interleaved chroma, before it is split.
    std::vector<int16_t> cb;
    std::vector<int16_t> cr;
    std::vector<int16_t> out_y;
    std::vector<int16_t> out_cb;
    std::vector<int16_t> out_cr;
  };
  // The picture being converted: set by the caller before it runs the side
  // thread, read by both until Convert returns.
  struct Job {
    PicturePlanes picture;
    RgbConversion conversion{};
  };

  void Configure(const Setup& setup);
  // The output buffer for `out_width` x `out_height` pictures, kept when it
  // has that size already.
  void MakeOutput(int out_width, int out_height);
  // Output rows `first` to `end - 1` of the job's picture.
  void ConvertRows(int first, int end, Scratch* scratch) const;
  // Output row `row` of luma into scratch->out_y, of chroma into out_cb and
  // out_cr: blended down then resized across or, for a plane with fewer
  // rows than the output, the other way round.
  void LumaRow(int row, Scratch* scratch) const;
  void ChromaRow(int row, Scratch* scratch) const;

  Setup setup_;  // What the members below were made for (zero: none).
  ScaleTaps luma_columns_;
  ScaleTaps luma_rows_;
  ScaleTaps chroma_columns_;
  ScaleTaps chroma_rows_;
  bool luma_across_first_ = false;
  bool chroma_across_first_ = false;
  // The output, from its first 64-byte boundary. Not cleared: every pixel
  // is written, and the two threads that write them then share the first
  // touch of its pages, which costs a new picture size milliseconds.
  std::unique_ptr<uint8_t[]> storage_;
  size_t storage_bytes_ = 0;
  uint8_t* buffer_ = nullptr;
  int stride_ = 0;
  Job job_;
  Scratch scratch_[2];                // The caller's, the side thread's.
  std::unique_ptr<SideThread> side_;  // Null for a single row.
};

#endif  // SDK_VIDEO_SCALED_RGB_H_
