/*
 * Scales a 4:2:0 picture and turns it into BGRA one output row at a time. Convert lets Configure
 * remake whatever depends on the sizes, puts the picture in job_, then splits the rows between the
 * side thread and the caller. For each row LumaRow and ChromaRow leave Y, Cb and Cr samples in the
 * thread's own Scratch, and ConvertToBgra writes the pixels into buffer_. The halves write
 * different rows and share only data that stays fixed between Run and Wait, so rows need no lock.
 */
#include "video/scaled_rgb.h"

#include <algorithm>
#include <cstddef>

namespace {

// Rows start on 64-byte boundaries, as SIMD stores and GPU uploads like them.
constexpr int kRowAlignment = 64;

// The taps of output row `row`, less the zero weights that pad them; their
// weights into `pairs`, two a pair.
int UsedTaps(const ScaleTaps& taps, int row, int32_t* pairs) {
  // Only trailing zeros go, and one tap stays even if its weight is 0. With count 4 and weights
  // 8192, 8192, 0, 0 this gives used = 2 and a single pair.
  int used = taps.count;
  while (used > 1 && taps.weight(row, used - 1) == 0) {
    --used;
  }
  for (int k = 0; k < used; k += 2) {
    pairs[k / 2] = WeightPair(taps.weight(row, k), k + 1 < used ? taps.weight(row, k + 1) : 0);
  }
  return used;
}

// Blends the source rows that output row `row` reads, `count` samples of
// each, with `sources` and `pairs` room for the taps: rows past the plane's
// last have no weight and are read as the last.
void BlendPlaneRows(const uint8_t* plane,
                    int stride,
                    int rows,
                    const ScaleTaps& taps,
                    int row,
                    int count,
                    const uint8_t** sources,
                    int32_t* pairs,
                    int16_t* out) {
  const int used = UsedTaps(taps, row, pairs);
  const int first = taps.first[static_cast<size_t>(row)];
  for (int k = 0; k < used; ++k) {
    // Clamps at the bottom edge only, so `first` must not be negative: with 1080 rows, first 1079
    // and two taps, both pointers name row 1079.
    sources[k] = plane + static_cast<ptrdiff_t>(std::min(first + k, rows - 1)) * stride;
  }
  BlendRows(sources, pairs, used, count, out);
}

}  // namespace

void ScaledRgb::ResizedRows::Make(int slots, int planes, int width) {
  slots_ = slots;
  planes_ = planes;
  width_ = width;
  samples_.assign(static_cast<size_t>(slots) * planes * width, 0);
  held_.assign(static_cast<size_t>(slots), -1);
}

int16_t* ScaledRgb::ResizedRows::Row(int source, int plane) {
  // Consecutive rows land in different slots: with 2 slots, rows 4 and 5 take slots 0 and 1, and
  // row 6 then replaces row 4. Within a slot the planes follow each other, so with two planes slot
  // 1, plane 1 starts at 3 * width_.
  const size_t slot = static_cast<size_t>(source % slots_);
  return &samples_[(slot * planes_ + plane) * width_];
}

bool ScaledRgb::ResizedRows::Hold(int source) {
  int& held = held_[static_cast<size_t>(source % slots_)];
  if (held == source) {
    return false;
  }
  // Marked as held before the samples are there, so the caller must fill every plane of the slot
  // right after a true result.
  held = source;
  return true;
}

ScaledRgb::ScaledRgb() = default;
ScaledRgb::~ScaledRgb() = default;

void ScaledRgb::Release() {
  if (!buffer_) {
    return;  // Nothing made: the presenter asks at every picture it does not scale.
  }
  // Comes first, since the side thread works on the taps, scratch rows and buffer freed below;
  // resetting it joins the thread.
  side_.reset();
  setup_ = {};
  luma_columns_ = {};
  luma_rows_ = {};
  chroma_columns_ = {};
  chroma_rows_ = {};
  storage_.reset();
  storage_bytes_ = 0;
  buffer_ = nullptr;
  stride_ = 0;
  for (Scratch& scratch : scratch_) {
    scratch = {};
  }
}

void ScaledRgb::MakeOutput(int out_width, int out_height) {
  // Rounds the row up to a multiple of 64: 100 pixels are 400 bytes and give a stride of 448.
  stride_ = (out_width * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  const size_t bytes = static_cast<size_t>(stride_) * out_height + kRowAlignment;
  if (storage_bytes_ != bytes) {
    storage_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    storage_bytes_ = bytes;
  }
  const auto start = reinterpret_cast<uintptr_t>(storage_.get());
  // Moves up to the next boundary: by 48 when start % 64 is 16, by 0 when it is 0. The move is at
  // most 63 bytes, which the extra kRowAlignment bytes cover.
  buffer_ = storage_.get() + (kRowAlignment - start % kRowAlignment) % kRowAlignment;
}

void ScaledRgb::Configure(const Setup& setup) {
  if (buffer_ && setup == setup_) {
    return;
  }
  side_.reset();  // It reads what is remade below.
  // An odd size rounds up, yet the extents below stay at exactly half: width 5 gives 3 chroma
  // samples spanning 2.5 units, which keeps chroma in step with luma.
  const int chroma_width = (setup.width + 1) / 2;
  const int chroma_height = (setup.height + 1) / 2;
  luma_columns_ = MakeScaleTaps(setup.width, setup.width, setup.out_width);
  luma_rows_ = MakeScaleTaps(setup.height, setup.height, setup.out_height);
  chroma_columns_ = MakeScaleTaps(chroma_width, setup.width / 2.0, setup.out_width);
  chroma_rows_ = MakeScaleTaps(chroma_height, setup.height / 2.0, setup.out_height);
  // Decided per plane, as chroma has half the rows: for 720 rows shown in 480, luma is blended
  // down first, while the 360 chroma rows are resized across first. Equal heights blend down
  // first.
  luma_across_first_ = setup.height < setup.out_height;
  chroma_across_first_ = chroma_height < setup.out_height;
  for (Scratch& scratch : scratch_) {
    scratch = {};
    // Readable past the last sample as far as the column taps reach, and a
    // 16-byte load beyond.
    scratch.luma.assign(
        static_cast<size_t>(setup.width) + static_cast<size_t>(luma_columns_.count) + 8, 0);
    scratch.cb.assign(
        static_cast<size_t>(chroma_width) + static_cast<size_t>(chroma_columns_.count) + 8, 0);
    scratch.cr.assign(scratch.cb.size(), 0);
    if (setup.interleaved) {
      scratch.chroma_pairs.assign(2 * static_cast<size_t>(chroma_width), 0);
    }
    scratch.sources.assign(static_cast<size_t>(std::max(luma_rows_.count, chroma_rows_.count)),
                           nullptr);
    scratch.pairs.assign(scratch.sources.size(), 0);
    // Sized with the padding, since columns are made in whole groups of 8: 100 outputs need 104.
    scratch.out_y.assign(static_cast<size_t>(luma_columns_.padded_outputs()), 0);
    if (luma_across_first_) {
      scratch.luma_across.Make(luma_rows_.count, 1, luma_columns_.padded_outputs());
    }
    if (chroma_across_first_) {
      scratch.chroma_across.Make(chroma_rows_.count, 2, chroma_columns_.padded_outputs());
    }
    scratch.out_cb.assign(scratch.out_y.size(), 0);
    scratch.out_cr.assign(scratch.out_y.size(), 0);
  }
  MakeOutput(setup.out_width, setup.out_height);
  setup_ = setup;
  // Made last, because its job uses the taps, scratch_[1] and buffer_; it reads setup_ at each
  // run. A single output row would leave the side thread 0 rows, so none is made.
  if (setup.out_height > 1) {
    side_ = std::make_unique<SideThread>(
        [this] { ConvertRows(0, setup_.out_height / 2, &scratch_[1]); });
  }
}

void ScaledRgb::LumaRow(int row, Scratch* scratch) const {
  const PicturePlanes& picture = job_.picture;
  const int width = setup_.width;
  const int stride = picture.luma_row_bytes(width);
  if (!luma_across_first_) {
    BlendPlaneRows(picture.luma, stride, setup_.height, luma_rows_, row, width,
                   scratch->sources.data(), scratch->pairs.data(), scratch->luma.data());
    ResizeRow(scratch->luma.data(), luma_columns_, scratch->out_y.data());
    return;
  }
  // Enlarging: one or two source rows.
  const int used = UsedTaps(luma_rows_, row, scratch->pairs.data());
  const int first = luma_rows_.first[static_cast<size_t>(row)];
  int16_t* resized[2];
  for (int k = 0; k < 2; ++k) {
    // With one used tap both turns name the same row: the second Hold returns false and the pair
    // gives it weight 0. Two different rows are consecutive and lie in different slots, so filling
    // the second leaves the first intact.
    const int source = std::min(first + std::min(k, used - 1), setup_.height - 1);
    resized[k] = scratch->luma_across.Row(source, 0);
    if (scratch->luma_across.Hold(source)) {
      WidenRow(picture.luma + static_cast<ptrdiff_t>(source) * stride, width, scratch->luma.data());
      ResizeWideRow(scratch->luma.data(), luma_columns_, resized[k]);
    }
  }
  BlendTwoWideRows(resized[0], resized[1], scratch->pairs[0], setup_.out_width,
                   scratch->out_y.data());
}

void ScaledRgb::ChromaRow(int row, Scratch* scratch) const {
  const PicturePlanes& picture = job_.picture;
  const int chroma_width = (setup_.width + 1) / 2;
  const int chroma_height = (setup_.height + 1) / 2;
  const int stride = picture.chroma_row_bytes(setup_.width);
  if (!chroma_across_first_) {
    // Interleaved chroma is blended as one row of 2 * chroma_width samples, since Cb and Cr take
    // the same row weights, and split only afterwards, as the column taps need each plane's
    // samples consecutive.
    if (setup_.interleaved) {
      BlendPlaneRows(picture.cb, stride, chroma_height, chroma_rows_, row, 2 * chroma_width,
                     scratch->sources.data(), scratch->pairs.data(), scratch->chroma_pairs.data());
      SplitPairs(scratch->chroma_pairs.data(), chroma_width, scratch->cb.data(),
                 scratch->cr.data());
    } else {
      BlendPlaneRows(picture.cb, stride, chroma_height, chroma_rows_, row, chroma_width,
                     scratch->sources.data(), scratch->pairs.data(), scratch->cb.data());
      BlendPlaneRows(picture.cr, stride, chroma_height, chroma_rows_, row, chroma_width,
                     scratch->sources.data(), scratch->pairs.data(), scratch->cr.data());
    }
    ResizeRow(scratch->cb.data(), chroma_columns_, scratch->out_cb.data());
    ResizeRow(scratch->cr.data(), chroma_columns_, scratch->out_cr.data());
    return;
  }
  // Enlarging: one or two source rows.
  const int used = UsedTaps(chroma_rows_, row, scratch->pairs.data());
  const int first = chroma_rows_.first[static_cast<size_t>(row)];
  int16_t* cb[2];
  int16_t* cr[2];
  for (int k = 0; k < 2; ++k) {
    const int source = std::min(first + std::min(k, used - 1), chroma_height - 1);
    cb[k] = scratch->chroma_across.Row(source, 0);
    cr[k] = scratch->chroma_across.Row(source, 1);
    if (scratch->chroma_across.Hold(source)) {
      const ptrdiff_t offset = static_cast<ptrdiff_t>(source) * stride;
      if (setup_.interleaved) {
        WidenPairs(picture.cb + offset, chroma_width, scratch->cb.data(), scratch->cr.data());
      } else {
        WidenRow(picture.cb + offset, chroma_width, scratch->cb.data());
        WidenRow(picture.cr + offset, chroma_width, scratch->cr.data());
      }
      ResizeWideRow(scratch->cb.data(), chroma_columns_, cb[k]);
      ResizeWideRow(scratch->cr.data(), chroma_columns_, cr[k]);
    }
  }
  BlendTwoWideRows(cb[0], cb[1], scratch->pairs[0], setup_.out_width, scratch->out_cb.data());
  BlendTwoWideRows(cr[0], cr[1], scratch->pairs[0], setup_.out_width, scratch->out_cr.data());
}

void ScaledRgb::ConvertRows(int first, int end, Scratch* scratch) const {
  for (int row = first; row < end; ++row) {
    LumaRow(row, scratch);
    ChromaRow(row, scratch);
    ConvertToBgra(job_.conversion, scratch->out_y.data(), scratch->out_cb.data(),
                  scratch->out_cr.data(), setup_.out_width,
                  buffer_ + static_cast<ptrdiff_t>(row) * stride_);
  }
}

const uint8_t* ScaledRgb::Convert(const PicturePlanes& picture,
                                  int width,
                                  int height,
                                  int out_width,
                                  int out_height,
                                  const float offset[3],
                                  const float matrix[9]) {
  if (!picture.luma || !picture.cb || width <= 0 || height <= 0 || out_width <= 0 ||
      out_height <= 0) {
    return nullptr;
  }
  Configure({width, height, picture.interleaved(), out_width, out_height});
  job_ = {picture, MakeRgbConversion(offset, matrix, kResizedBits)};
  // Rows resized across belong to the previous picture.
  for (Scratch& scratch : scratch_) {
    // Row numbers repeat from picture to picture, so without this Hold would accept the old
    // picture's samples.
    scratch.luma_across.Forget();
    scratch.chroma_across.Forget();
  }
  // With 7 output rows the side thread takes 0 to 2 and the caller 3 to 6.
  const int split = side_ ? out_height / 2 : 0;
  if (side_) {
    side_->Run();
  }
  ConvertRows(split, out_height, &scratch_[0]);
  if (side_) {
    // Until this returns the top half may be unfinished and the picture's planes still being read.
    side_->Wait();
  }
  return buffer_;
}
