#include "video/gl/video_surface_gl_object.h"

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QThread>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <span>
#include <string>

#include "video/gl/surface_gl_receiver.h"
#include "video/gl/video_window.h"
#include "video/gl/yuv_to_rgb.h"
#include "video/half_size_rgb.h"
#include "video/scaled_rgb.h"

namespace {

using Positions = std::array<float, 16>;  // Four (x, y, z, w) in clip space.
using Coords = std::array<float, 8>;      // Four (u, v), origin at the picture's top-left.

// The quad is a triangle strip in vertex order; each table pairs a corner of
// the rectangle with the corner of the picture shown there.
constexpr Positions kVertexArray = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1};
constexpr Positions kVertexArray90 = {1, -1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, -1, 1, 0, 1};
constexpr Positions kVertexArray180 = kVertexArray;
constexpr Positions kVertexArray270 = kVertexArray;
constexpr Coords kTextureCoord = {0, 1, 0, 0, 1, 1, 1, 0};
constexpr Coords kTextureCoord90 = {1, 0, 0, 0, 1, 1, 0, 1};
constexpr Coords kTextureCoord180 = {1, 0, 1, 1, 0, 0, 0, 1};
constexpr Coords kTextureCoord270 = {0, 0, 1, 0, 0, 1, 1, 1};
constexpr Coords kTextureCoord270Mirrored = {0, 1, 1, 1, 0, 0, 1, 0};

// Rows converted and uploaded at a time, of the half-size RGB picture or of
// interleaved planar chroma: a band of a 1080p picture's is 61 KB or 30 KB,
// where the whole would be 2 MB or 1 MB held beside the texture for the
// whole playback.
constexpr int kBandRows = 16;

// Calls `band(first_row, rows)` for each band of `total_rows`, in order.
template <typename Band>
void ForEachBand(int total_rows, Band band) {
  for (int row = 0; row < total_rows; row += kBandRows) {
    band(row, std::min(kBandRows, total_rows - row));
  }
}

// Pictures are drawn from two textures, as NV12: luma, and interleaved Cb/Cr
// pairs; or from one RGBA texture in the first slot, converted on the CPU.
enum Texture { kTextureY = 0, kTextureUV, kTextureCount };
constexpr Texture kTextureRgb = kTextureY;

struct Geometry {
  const Positions* positions;
  const Coords* coords;
};

// What a rotation draws: a pair of tables, nothing at all (an angle without
// tables presents the cleared picture), or a refusal (270 with a mirroring
// combination that has no table: nothing is presented).
enum class Drawing { kQuad, kBlank, kRefused };

Drawing ChooseGeometry(int rotation,
                       int mirror_horizontal,
                       int mirror_vertical,
                       Geometry* geometry) {
  switch (rotation) {
    case 0:
      *geometry = {&kVertexArray, &kTextureCoord};
      return Drawing::kQuad;
    case 90:
      *geometry = {&kVertexArray90, &kTextureCoord90};
      return Drawing::kQuad;
    case 180:
      *geometry = {&kVertexArray180, &kTextureCoord180};
      return Drawing::kQuad;
    case 270:
      if (mirror_vertical == 0 && (mirror_horizontal == 0 || mirror_horizontal == 1)) {
        *geometry = {&kVertexArray270,
                     mirror_horizontal == 0 ? &kTextureCoord270 : &kTextureCoord270Mirrored};
        return Drawing::kQuad;
      }
      if (mirror_horizontal == 1 && mirror_vertical == 1) {
        *geometry = {&kVertexArray270, &kTextureCoord270};
        return Drawing::kQuad;
      }
      return Drawing::kRefused;
    default:
      return Drawing::kBlank;
  }
}

std::string ShaderSource(const char* name, bool gles) {
  QFile file(QStringLiteral(":/talvor/shaders/%1.glsl").arg(QLatin1String(name)));
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const std::string version =
      gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
  return version + file.readAll().toStdString();
}

GLuint CompileShader(QOpenGLExtraFunctions* f, GLenum type, const std::string& source) {
  if (source.empty()) {
    return 0;
  }
  const GLuint shader = f->glCreateShader(type);
  const char* text = source.c_str();
  f->glShaderSource(shader, 1, &text, nullptr);
  f->glCompileShader(shader);
  GLint compiled = 0;
  f->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    f->glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Compiles and links "texture_vertex" with the fragment shader `fragment_name`;
// 0 on failure.
GLuint LinkProgram(QOpenGLExtraFunctions* f, bool gles, const char* fragment_name) {
  const GLuint vertex = CompileShader(f, GL_VERTEX_SHADER, ShaderSource("texture_vertex", gles));
  const GLuint fragment = CompileShader(f, GL_FRAGMENT_SHADER, ShaderSource(fragment_name, gles));
  GLuint program = 0;
  if (vertex && fragment) {
    program = f->glCreateProgram();
    f->glAttachShader(program, vertex);
    f->glAttachShader(program, fragment);
    f->glLinkProgram(program);
    GLint linked = 0;
    f->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      f->glDeleteProgram(program);
      program = 0;
    }
  }
  if (vertex) {
    f->glDeleteShader(vertex);
  }
  if (fragment) {
    f->glDeleteShader(fragment);
  }
  return program;
}

// Uploads `height` rows of `width` texels of `texel_bytes` each, `stride`
// bytes apart, into the bound texture from its row `first_row` on. GL counts
// the row length in texels, so a stride that is not a whole number of texels
// goes row by row.
void UploadPlane(QOpenGLExtraFunctions* f,
                 GLenum format,
                 int texel_bytes,
                 int width,
                 int first_row,
                 int height,
                 const uint8_t* data,
                 int stride) {
  if (width <= 0 || height <= 0) {
    return;
  }
  if (stride % texel_bytes == 0) {
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / texel_bytes);
    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first_row, width, height, format, GL_UNSIGNED_BYTE,
                       data);
  } else {
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (int row = 0; row < height; ++row) {
      f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first_row + row, width, 1, format, GL_UNSIGNED_BYTE,
                         data + static_cast<ptrdiff_t>(row) * stride);
    }
  }
  f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The filter for a texture drawn into a `viewport_width` x
// `viewport_height` rectangle, turned by `rotation`. Where every screen pixel
// falls on a texel centre, filtering would blend nothing: nearest sampling
// draws the same picture, and software rasterisers spend far less on it.
GLint FilterFor(int texture_width,
                int texture_height,
                int viewport_width,
                int viewport_height,
                int rotation) {
  const bool turned = rotation == 90 || rotation == 270;
  const int across = turned ? viewport_height : viewport_width;
  const int down = turned ? viewport_width : viewport_height;
  return texture_width == across && texture_height == down ? GL_NEAREST : GL_LINEAR;
}

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The size of the RGBA picture a `width` x `height` picture is drawn from
// in a `viewport_width` x `viewport_height` rectangle turned by `rotation`;
// zero for the planes themselves.
// - A software rasteriser is given the picture at exactly the size it is
//   drawn at, whatever that is, so that drawing it is a plain copy of one
//   texel per pixel: sampling and converting two planes there costs several
//   times the CPU that converting them on the CPU does.
// - A GPU converts and scales for nothing, so it is given the planes, except
//   for a picture shown at half its size or less: that is drawn from its
//   half-size RGB, as a mipmap's next level would be chosen.
Size RgbPictureSize(bool software,
                    int width,
                    int height,
                    int viewport_width,
                    int viewport_height,
                    int rotation) {
  const bool turned = rotation == 90 || rotation == 270;
  const int across = turned ? viewport_height : viewport_width;
  const int down = turned ? viewport_width : viewport_height;
  if (across <= 0 || down <= 0) {
    return {};
  }
  if (software) {
    return {across, down};
  }
  const bool half_size =
      width % 2 == 0 && height % 2 == 0 && 2 * across <= width && 2 * down <= height;
  return half_size ? Size{width / 2, height / 2} : Size{};
}

// The RGB pictures' bytes are B, G, R, A, the order of X's window surfaces
// and most GL ones, so that a software rasteriser can copy a picture into
// the window as plain memory. Desktop GL takes them as they are; GLES 3 has
// no BGRA upload, so there they go in as RGBA and the texture swaps red and
// blue back as it is sampled.
GLenum RgbUploadFormat(bool gles) {
  return gles ? GL_RGBA : GL_BGRA;
}

// Whether an RGB picture is made to be copied into the window as it is:
// upright, on a software rasteriser. Mesa's llvmpipe then copies memory
// where drawing the quad runs compiled shading code over every pixel (the
// compiled code alone keeps over 10 MB of LLVM resident). A turned picture
// is drawn as a quad.
bool CopyablePicture(bool software, Size rgb, int rotation) {
  return software && rotation == 0 && rgb.width > 0;
}

// The internal format of the RGB texture. Copying needs the window's byte
// order, which desktop GL keeps for an unsized texture given BGRA. Drawn,
// the texture is stored RGBA and its bytes reordered as they are uploaded:
// llvmpipe (Mesa 22.3) drawing a BGRA texture one texel per pixel shows
// some of its 64x64 tiles with red and blue swapped.
GLint RgbInternalFormat(bool gles, bool copyable) {
  return !gles && copyable ? GL_RGBA : GL_RGBA8;
}

// Exactly half the picture's size, which HalfSizeRgb makes in one pass of
// 2x2 means, band by band, at a third of libswscale's cost for the same
// picture; any other size is scaled by ScaledRgb.
bool IsHalfSize(Size rgb, int width, int height) {
  return width % 2 == 0 && height % 2 == 0 && rgb == Size{width / 2, height / 2};
}

// Renderers that rasterise on the CPU, by the names Mesa gives them.
bool IsSoftwareRenderer(const char* renderer) {
  if (!renderer) {
    return false;
  }
  std::string name(renderer);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
    if (name.find(software) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

struct VideoSurfaceGLObject::GLState {
  std::unique_ptr<QOpenGLContext> context;
  QOpenGLExtraFunctions* f = nullptr;
  bool gles = false;
  GLuint program = 0;      // NV12 planes.
  GLuint rgb_program = 0;  // An RGBA picture.
  // The renderer rasterises on the CPU. Asked once, as the program is
  // built: a context's renderer does not change.
  bool software = false;
  GLint offset_location = -1;
  GLint conversion_location = -1;
  GLuint vertex_array = 0;
  GLuint buffers[2] = {0, 0};  // Positions, texture coordinates.
  GLuint textures[kTextureCount] = {};
  int filters[kTextureCount] = {};  // The filter each texture was last given.
  // Reads the RGB texture for copying it into the window; made at the first
  // copy. `copy_refused`: it is not complete with this texture, so the
  // picture is drawn.
  GLuint read_framebuffer = 0;
  bool copy_refused = false;
  bool has_textures = false;
  Size rgb;                         // The RGBA picture's size; zero: the planes.
  bool rgb_copyable = false;        // It is made to be copied (CopyablePicture).
  int64_t texture_generation = -1;  // The logical generation the textures match.
  int texture_width = 0;
  int texture_height = 0;
  bool drawn = false;  // A picture has been presented with it.
};

VideoSurfaceGLObject::VideoSurfaceGLObject(SurfaceGLReceiver* receiver) : receiver_(receiver) {}

VideoSurfaceGLObject::~VideoSurfaceGLObject() {
  destroy();
}

void VideoSurfaceGLObject::destroy() {
  // A parked state is current nowhere; its GL objects go with its context.
  AcquireGLState(false).reset();
  if (!gl_) {
    return;
  }
  if (gl_thread_ == std::this_thread::get_id()) {
    DestroyGLState();
    return;
  }
  // The drawing thread ended without releaseThread: its context is current
  // nowhere, and the GL objects go with it.
  gl_.reset();
}

void VideoSurfaceGLObject::setWindow(VideoWindow* window) {
  window_ = window;
  if (window_) {
    format_ = window_->requestedFormat();
  }
}

bool VideoSurfaceGLObject::initGLWindow() {
  if (!window_ || window_->surfaceType() != QSurface::OpenGLSurface ||
      !QOpenGLContext::supportsThreadedOpenGL()) {
    return false;
  }
  QOffscreenSurface probe_surface;
  probe_surface.setFormat(format_);
  probe_surface.create();
  QOpenGLContext probe;
  probe.setFormat(format_);
  if (!probe.create() || !probe.makeCurrent(&probe_surface)) {
    return false;
  }
  QOpenGLExtraFunctions* f = probe.extraFunctions();
  bool linked = true;
  for (const char* fragment : {"nv12_fragment", "rgb_fragment"}) {
    const GLuint program = LinkProgram(f, probe.isOpenGLES(), fragment);
    linked = linked && program != 0;
    if (program) {
      f->glDeleteProgram(program);
    }
  }
  probe.doneCurrent();
  return linked;
}

bool VideoSurfaceGLObject::createTexture() {
  if (!window_ || width_ <= 0 || height_ <= 0) {
    return false;
  }
  textures_wanted_ = true;
  ++texture_generation_;
  return true;
}

void VideoSurfaceGLObject::deleteTexture() {
  textures_wanted_ = false;
  ++texture_generation_;
  // Free the texture memory now when this is the drawing thread.
  if (gl_ && gl_thread_ == std::this_thread::get_id() && MakeCurrent()) {
    EnsureTextures(gl_.get());
  }
}

void VideoSurfaceGLObject::setViewports(int x, int y, int width, int height) {
  viewport_x_ = x;
  viewport_y_ = y;
  viewport_width_ = width;
  viewport_height_ = height;
}

void VideoSurfaceGLObject::setDrawableSize(int width, int height) {
  drawable_width_ = width;
  drawable_height_ = height;
}

void VideoSurfaceGLObject::setVideoWidth(int width, int height) {
  width_ = width;
  height_ = height;
}

void VideoSurfaceGLObject::setColorSpace(talvor::video::ColorRange range,
                                         talvor::video::ColorMatrix matrix) {
  color_range_ = range;
  color_matrix_ = matrix;
}

bool VideoSurfaceGLObject::MakeCurrent() {
  if (!window_) {
    return false;
  }
  const std::thread::id self = std::this_thread::get_id();
  if (gl_ && gl_thread_ != self) {
    return false;  // Another thread draws; its context is not ours to touch.
  }
  if (!gl_) {
    gl_ = AcquireGLState(true);
    if (!gl_) {
      return false;
    }
    gl_thread_ = self;
  }
  return MakeCurrentWith(gl_.get());
}

bool VideoSurfaceGLObject::MakeCurrentWith(GLState* gl) {
  // Fails quietly while the window has no native surface yet.
  if (!gl->context->makeCurrent(window_.data())) {
    return false;
  }
  return gl->f || BuildState(gl);
}

std::unique_ptr<VideoSurfaceGLObject::GLState> VideoSurfaceGLObject::CreateGLState() {
  auto gl = std::make_unique<GLState>();
  gl->context = std::make_unique<QOpenGLContext>();
  gl->context->setFormat(format_);
  if (!gl->context->create()) {
    return nullptr;
  }
  return gl;
}

void VideoSurfaceGLObject::prepare() {
  talvor::MutexLock lock(&parked_mutex_);
  if (!window_ || preparing_ || held_ || (parked_ && parked_->drawn)) {
    return;
  }
  // An earlier preparing thread has parked its state: it takes the lock no
  // more and is joined at once.
  if (preparer_.joinable()) {
    preparer_.join();
  }
  preparing_ = true;
  preparer_ = std::thread(&VideoSurfaceGLObject::PrepareGLState, this, std::move(parked_));
}

void VideoSurfaceGLObject::PrepareGLState(std::unique_ptr<GLState> gl) {
  if (gl) {
    gl->context->moveToThread(QThread::currentThread());
  } else {
    gl = CreateGLState();
  }
  // A window without its native surface yet leaves the program to the first
  // drawing, one not on screen the first picture.
  if (gl && MakeCurrentWith(gl.get()) && window_->exposed()) {
    DrawFirstPicture(gl.get());
  }
  ParkGLState(std::move(gl));
}

void VideoSurfaceGLObject::DrawFirstPicture(GLState* gl) {
  // Black in limited range, which the conversion below keeps black. Sides
  // that are not powers of two, as pictures' are: software OpenGL compiles
  // other code for those. Drawn both ways a picture may be drawn, so that
  // neither compiles at the first picture.
  constexpr int kSide = 6;
  uint8_t luma[kSide * kSide];
  uint8_t chroma[kSide * kSide / 2];
  uint8_t rgb[kSide / 2 * kSide / 2 * 4];
  memset(luma, 16, sizeof(luma));
  memset(chroma, 128, sizeof(chroma));
  for (size_t i = 0; i < sizeof(rgb); ++i) {
    rgb[i] = i % 4 == 3 ? 255 : 0;  // Opaque black.
  }
  int drawable_width = 0;
  int drawable_height = 0;
  DrawableSize(&drawable_width, &drawable_height);
  QOpenGLExtraFunctions* f = gl->f;
  f->glBindFramebuffer(GL_FRAMEBUFFER, gl->context->defaultFramebufferObject());
  f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  f->glClear(GL_COLOR_BUFFER_BIT);
  f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A software rasteriser draws only RGBA pictures, one texel per pixel
  // (nearest sampling, a viewport of the texture's size); a GPU draws
  // planes and half-size RGB, both scaled.
  const Size half = {kSide / 2, kSide / 2};
  const Size ways[2] = {half, {}};
  for (const Size way : gl->software ? std::span(ways, 1) : std::span(ways)) {
    gl->rgb = way;
    gl->rgb_copyable = CopyablePicture(gl->software, way, 0);
    DeleteGLTextures(gl);
    AllocateTextures(gl, kSide, kSide);
    if (!gl->has_textures) {
      return;
    }
    if (way.width > 0) {
      f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureRgb]);
      UploadPlane(f, RgbUploadFormat(gl->gles), 4, way.width, 0, way.height, rgb, way.width * 4);
    } else {
      f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureY]);
      UploadPlane(f, GL_RED, 1, kSide, 0, kSide, luma, kSide);
      f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureUV]);
      UploadPlane(f, GL_RG, 2, kSide / 2, 0, kSide / 2, chroma, kSide);
    }
    f->glBindTexture(GL_TEXTURE_2D, 0);
    // On a GPU scaled, as most pictures are: linear filtering, the common
    // case.
    const Size viewport = gl->software ? half : Size{drawable_width, drawable_height};
    if (!DrawPicture(
            gl, kVertexArray.data(), kTextureCoord.data(), 0,
            MakeYuvToRgb(talvor::video::ColorRange::Limited, talvor::video::ColorMatrix::BT709), 0,
            0, viewport.width, viewport.height)) {
      return;
    }
  }
  gl->context->swapBuffers(window_.data());
  gl->drawn = true;
  // The pictures' own textures are made at the first picture, but for the
  // copy a software rasteriser makes of a picture that fills the window:
  // its texture is made now, while the service answers, as llvmpipe's
  // clearing a new texture costs the first picture milliseconds.
  DeleteGLTextures(gl);
  gl->texture_generation = -1;
  if (gl->software && drawable_width > 0 && drawable_height > 0) {
    gl->rgb = {drawable_width, drawable_height};
    gl->rgb_copyable = CopyablePicture(gl->software, gl->rgb, 0);
    AllocateTextures(gl, drawable_width, drawable_height);
  }
}

void VideoSurfaceGLObject::ParkGLState(std::unique_ptr<GLState> gl) {
  if (gl) {
    gl->context->doneCurrent();
    // Bound to no thread, so that the next owner may pull it to its own.
    gl->context->moveToThread(nullptr);
  }
  // Only one of the two holders can be parking: a drawing thread holds the
  // state only while none prepares it, and the reverse.
  talvor::MutexLock lock(&parked_mutex_);
  parked_ = std::move(gl);
  held_ = false;
  preparing_ = false;
  prepared_.notify_all();
}

std::unique_ptr<VideoSurfaceGLObject::GLState> VideoSurfaceGLObject::AcquireGLState(bool create) {
  std::unique_ptr<GLState> gl;
  {
    talvor::MutexLock lock(&parked_mutex_);
    while (preparing_) {
      prepared_.wait(parked_mutex_);  // Woken as the preparing thread parks.
    }
    if (preparer_.joinable()) {
      preparer_.join();  // Done with the lock: it has parked its state.
    }
    gl = std::move(parked_);
    held_ = gl != nullptr || create;
  }
  if (gl) {
    gl->context->moveToThread(QThread::currentThread());
    return gl;
  }
  if (!create) {
    return nullptr;
  }
  gl = CreateGLState();
  if (!gl) {
    talvor::MutexLock lock(&parked_mutex_);
    held_ = false;
  }
  return gl;
}

bool VideoSurfaceGLObject::BuildState(GLState* gl) {
  gl->f = gl->context->extraFunctions();
  gl->gles = gl->context->isOpenGLES();
  QOpenGLExtraFunctions* f = gl->f;
  gl->software = IsSoftwareRenderer(reinterpret_cast<const char*>(f->glGetString(GL_RENDERER)));
  f->glGenVertexArrays(1, &gl->vertex_array);
  f->glBindVertexArray(gl->vertex_array);
  f->glGenBuffers(2, gl->buffers);
  f->glBindBuffer(GL_ARRAY_BUFFER, gl->buffers[0]);
  f->glBufferData(GL_ARRAY_BUFFER, sizeof(Positions), nullptr, GL_STREAM_DRAW);
  f->glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  f->glEnableVertexAttribArray(0);
  f->glBindBuffer(GL_ARRAY_BUFFER, gl->buffers[1]);
  f->glBufferData(GL_ARRAY_BUFFER, sizeof(Coords), nullptr, GL_STREAM_DRAW);
  f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  f->glEnableVertexAttribArray(1);
  f->glBindVertexArray(0);
  return true;
}

bool VideoSurfaceGLObject::LinkPrograms(GLState* gl) {
  if (gl->program) {
    return true;
  }
  QOpenGLExtraFunctions* f = gl->f;
  const GLuint program = LinkProgram(f, gl->gles, "nv12_fragment");
  const GLuint rgb_program = LinkProgram(f, gl->gles, "rgb_fragment");
  if (!program || !rgb_program) {
    f->glDeleteProgram(program);
    f->glDeleteProgram(rgb_program);
    return false;
  }
  gl->program = program;
  gl->rgb_program = rgb_program;
  // Both programs are linked: nothing more is compiled with this state.
  // Mesa keeps the GLSL built-in function library (about 6 MB) for as
  // long as a context holds it for the next compile; let it go.
  f->glReleaseShaderCompiler();
  f->glUseProgram(gl->rgb_program);
  f->glUniform1i(f->glGetUniformLocation(gl->rgb_program, "picture"), 0);
  f->glUseProgram(gl->program);
  f->glUniform1i(f->glGetUniformLocation(gl->program, "luma"), 0);
  f->glUniform1i(f->glGetUniformLocation(gl->program, "chroma"), 1);
  gl->offset_location = f->glGetUniformLocation(gl->program, "offset");
  gl->conversion_location = f->glGetUniformLocation(gl->program, "conversion");
  return true;
}

void VideoSurfaceGLObject::EnsureTextures(GLState* gl) {
  const uint32_t generation = texture_generation_;
  if (gl->texture_generation == generation) {
    return;
  }
  gl->texture_generation = generation;
  const int width = width_;
  const int height = height_;
  const bool wanted = textures_wanted_ && width > 0 && height > 0;
  // An RGB texture has the size the picture is drawn at, not the picture's:
  // one already made (ahead of the first picture, or for the picture before
  // a new size) serves a new picture; update remakes it should the drawn
  // size differ.
  if (wanted && gl->has_textures && gl->rgb.width > 0) {
    gl->texture_width = width;
    gl->texture_height = height;
    return;
  }
  DeleteGLTextures(gl);
  if (wanted) {
    AllocateTextures(gl, width, height);
  }
}

void VideoSurfaceGLObject::AllocateTextures(GLState* gl, int width, int height) {
  QOpenGLExtraFunctions* f = gl->f;
  GLint max_size = 0;
  f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  if (width > max_size || height > max_size) {
    return;
  }
  struct Plan {
    GLint internal_format;
    GLenum format;
    int width;
    int height;
  };
  const Plan nv12[kTextureCount] = {
      {GL_R8, GL_RED, width, height},
      {GL_RG8, GL_RG, width / 2, height / 2},
  };
  const Plan rgb = {RgbInternalFormat(gl->gles, gl->rgb_copyable), RgbUploadFormat(gl->gles),
                    gl->rgb.width, gl->rgb.height};
  const bool drawn_from_rgb = gl->rgb.width > 0;
  if (drawn_from_rgb && (rgb.width > max_size || rgb.height > max_size)) {
    return;
  }
  const Plan* plans = drawn_from_rgb ? &rgb : nv12;
  const int count = drawn_from_rgb ? 1 : kTextureCount;
  f->glGenTextures(kTextureCount, gl->textures);
  for (int i = 0; i < count; ++i) {
    f->glBindTexture(GL_TEXTURE_2D, gl->textures[i]);
    SetFilter(gl, static_cast<Texture>(i), GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glTexImage2D(GL_TEXTURE_2D, 0, plans[i].internal_format, plans[i].width, plans[i].height, 0,
                    plans[i].format, GL_UNSIGNED_BYTE, nullptr);
    if (drawn_from_rgb && gl->gles) {
      f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
      f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
    }
  }
  f->glBindTexture(GL_TEXTURE_2D, 0);
  if (f->glGetError() != GL_NO_ERROR) {
    DeleteGLTextures(gl);
    return;
  }
  gl->has_textures = true;
  gl->texture_width = width;
  gl->texture_height = height;
}

void VideoSurfaceGLObject::SetFilter(GLState* gl, int texture, int filter) {
  if (gl->filters[texture] == filter) {
    return;
  }
  gl->f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl->f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl->filters[texture] = filter;
}

void VideoSurfaceGLObject::DeleteGLTextures(GLState* gl) {
  if (gl->read_framebuffer) {
    gl->f->glDeleteFramebuffers(1, &gl->read_framebuffer);
    gl->read_framebuffer = 0;
  }
  gl->copy_refused = false;
  if (gl->textures[0]) {
    gl->f->glDeleteTextures(kTextureCount, gl->textures);
  }
  for (GLuint& texture : gl->textures) {
    texture = 0;
  }
  for (int& filter : gl->filters) {
    filter = 0;
  }
  gl->has_textures = false;
}

void VideoSurfaceGLObject::DestroyGLState() {
  if (gl_->f && MakeCurrent()) {
    QOpenGLExtraFunctions* f = gl_->f;
    DeleteGLTextures(gl_.get());
    f->glDeleteBuffers(2, gl_->buffers);
    f->glDeleteVertexArrays(1, &gl_->vertex_array);
    f->glDeleteProgram(gl_->program);
    f->glDeleteProgram(gl_->rgb_program);
  }
  gl_->context->doneCurrent();
  gl_.reset();
  talvor::MutexLock lock(&parked_mutex_);
  held_ = false;
}

void VideoSurfaceGLObject::update(const PicturePlanes& picture) {
  if (!picture.luma || !picture.cb || !MakeCurrent()) {
    return;
  }
  GLState* gl = gl_.get();
  EnsureTextures(gl);
  if (!gl->has_textures) {
    return;
  }
  QOpenGLExtraFunctions* f = gl->f;
  const int width = gl->texture_width;
  const int height = gl->texture_height;
  // The viewport is the one set for this picture; should the client resize
  // before it is rendered, render draws it scaled as a quad.
  const int rotation = receiver_ ? receiver_->GetRotate() : 0;
  const Size rgb =
      RgbPictureSize(gl->software, width, height, viewport_width_, viewport_height_, rotation);
  const bool copyable = CopyablePicture(gl->software, rgb, rotation);
  // The scaler's memory is kept only while pictures are scaled.
  if (rgb.width == 0 || IsHalfSize(rgb, width, height)) {
    scaled_rgb_.Release();
  }
  if (rgb != gl->rgb || copyable != gl->rgb_copyable) {
    gl->rgb = rgb;
    gl->rgb_copyable = copyable;
    // Rebuilt for the other way of drawing.
    DeleteGLTextures(gl);
    gl->texture_generation = -1;
    EnsureTextures(gl);
    if (!gl->has_textures) {
      return;
    }
  }
  f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const YuvToRgb conversion = MakeYuvToRgb(color_range_, color_matrix_);
  if (IsHalfSize(rgb, width, height)) {
    f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureRgb]);
    ForEachBand(rgb.height, [&](int row, int rows) {
      const uint8_t* band = half_rgb_.Convert(picture, width, row, rows, conversion.offset.data(),
                                              conversion.matrix.data());
      UploadPlane(f, RgbUploadFormat(gl->gles), 4, rgb.width, row, rows, band, half_rgb_.stride());
    });
    f->glBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  if (rgb.width > 0) {
    const uint8_t* scaled = scaled_rgb_.Convert(picture, width, height, rgb.width, rgb.height,
                                                conversion.offset.data(), conversion.matrix.data());
    if (scaled) {
      f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureRgb]);
      UploadPlane(f, RgbUploadFormat(gl->gles), 4, rgb.width, 0, rgb.height, scaled,
                  scaled_rgb_.stride());
      f->glBindTexture(GL_TEXTURE_2D, 0);
    }
    return;
  }
  f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureY]);
  UploadPlane(f, GL_RED, 1, width, 0, height, picture.luma, picture.luma_row_bytes(width));
  f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureUV]);
  const int chroma_stride = picture.chroma_row_bytes(width);
  if (picture.interleaved()) {
    UploadPlane(f, GL_RG, 2, width / 2, 0, height / 2, picture.cb, chroma_stride);
  } else {
    ForEachBand(height / 2, [&](int row, int rows) {
      const ptrdiff_t offset = static_cast<ptrdiff_t>(row) * chroma_stride;
      const uint8_t* band = chroma_band_.Interleave(
          picture.cb + offset, chroma_stride, picture.cr + offset, chroma_stride, width / 2, rows);
      UploadPlane(f, GL_RG, 2, width / 2, row, rows, band, chroma_band_.stride());
    });
  }
  f->glBindTexture(GL_TEXTURE_2D, 0);
}

bool VideoSurfaceGLObject::Copies(const GLState* gl, int rotation, int width, int height) {
  return gl->rgb_copyable && rotation == 0 && gl->rgb == Size{width, height};
}

bool VideoSurfaceGLObject::DrawPicture(GLState* gl,
                                       const float* positions,
                                       const float* coords,
                                       int rotation,
                                       const YuvToRgb& conversion,
                                       int x,
                                       int y,
                                       int width,
                                       int height) {
  if (Copies(gl, rotation, width, height) && CopyPicture(gl, x, y, width, height)) {
    return true;
  }
  return DrawQuad(gl, positions, coords, rotation, conversion, x, y, width, height);
}

bool VideoSurfaceGLObject::CopyPicture(GLState* gl, int x, int y, int width, int height) {
  QOpenGLExtraFunctions* f = gl->f;
  if (gl->copy_refused) {
    return false;
  }
  if (!gl->read_framebuffer) {
    f->glGenFramebuffers(1, &gl->read_framebuffer);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->read_framebuffer);
    f->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              gl->textures[kTextureRgb], 0);
    gl->copy_refused = f->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE;
  } else {
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->read_framebuffer);
  }
  if (!gl->copy_refused) {
    // The texture's first row is the picture's top and GL counts rows from
    // the bottom: read upside down, which the window's own rows, stored top
    // first, undo, so that the copy is row for row.
    f->glBlitFramebuffer(0, height, width, 0, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
  }
  f->glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->context->defaultFramebufferObject());
  return !gl->copy_refused;
}

bool VideoSurfaceGLObject::DrawQuad(GLState* gl,
                                    const float* positions,
                                    const float* coords,
                                    int rotation,
                                    const YuvToRgb& conversion,
                                    int x,
                                    int y,
                                    int width,
                                    int height) {
  if (!LinkPrograms(gl)) {
    return false;
  }
  QOpenGLExtraFunctions* f = gl->f;
  f->glViewport(x, y, width, height);
  f->glBindVertexArray(gl->vertex_array);
  f->glBindBuffer(GL_ARRAY_BUFFER, gl->buffers[0]);
  f->glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(Positions), positions);
  f->glBindBuffer(GL_ARRAY_BUFFER, gl->buffers[1]);
  f->glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(Coords), coords);
  const int half_width = gl->texture_width / 2;
  const int half_height = gl->texture_height / 2;
  f->glActiveTexture(GL_TEXTURE0);
  if (gl->rgb.width > 0) {
    f->glUseProgram(gl->rgb_program);
    f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureRgb]);
    SetFilter(gl, kTextureRgb, FilterFor(gl->rgb.width, gl->rgb.height, width, height, rotation));
  } else {
    f->glUseProgram(gl->program);
    f->glUniform3fv(gl->offset_location, 1, conversion.offset.data());
    f->glUniformMatrix3fv(gl->conversion_location, 1, GL_FALSE, conversion.matrix.data());
    f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureY]);
    SetFilter(gl, kTextureY,
              FilterFor(gl->texture_width, gl->texture_height, width, height, rotation));
    f->glActiveTexture(GL_TEXTURE1);
    f->glBindTexture(GL_TEXTURE_2D, gl->textures[kTextureUV]);
    SetFilter(gl, kTextureUV, FilterFor(half_width, half_height, width, height, rotation));
  }
  f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  f->glBindVertexArray(0);
  f->glActiveTexture(GL_TEXTURE0);
  return true;
}

void VideoSurfaceGLObject::DrawableSize(int* width, int* height) const {
  *width = window_ ? window_->pixel_width() : 0;
  *height = window_ ? window_->pixel_height() : 0;
  if (*width <= 0 || *height <= 0) {
    *width = drawable_width_;
    *height = drawable_height_;
  }
}

bool VideoSurfaceGLObject::render() {
  if (!receiver_ || !window_) {
    return false;
  }
  Geometry geometry{};
  const int rotation = receiver_->GetRotate();
  const Drawing drawing = ChooseGeometry(rotation, receiver_->GetMirrorHorizontal(),
                                         receiver_->GetMirrorVertical(), &geometry);
  if (drawing == Drawing::kRefused) {
    return false;
  }
  if (!window_->exposed()) {
    return true;  // Nothing on screen to draw into: the picture is skipped.
  }
  if (!MakeCurrent()) {
    return false;
  }
  GLState* gl = gl_.get();
  EnsureTextures(gl);
  QOpenGLExtraFunctions* f = gl->f;
  int drawable_width = 0;
  int drawable_height = 0;
  DrawableSize(&drawable_width, &drawable_height);

  // GL counts the viewport from the bottom-left; the display rectangle is
  // counted from the top-left.
  const int width = viewport_width_;
  const int height = viewport_height_;
  const int x = viewport_x_;
  const int y = drawable_height - viewport_y_ - height;
  const bool draws = drawing == Drawing::kQuad && gl->has_textures;
  const bool copies = draws && Copies(gl, rotation, width, height);
  f->glBindFramebuffer(GL_FRAMEBUFFER, gl->context->defaultFramebufferObject());
  // A copy over the whole window leaves nothing to clear, and a software
  // rasteriser's clear costs as much as the copy.
  if (!copies || x != 0 || y != 0 || width != drawable_width || height != drawable_height) {
    f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT);
  }
  if (draws && !DrawPicture(gl, geometry.positions->data(), geometry.coords->data(), rotation,
                            MakeYuvToRgb(color_range_, color_matrix_), x, y, width, height)) {
    return false;  // Its programs do not link.
  }
  gl->context->swapBuffers(window_.data());
  gl->drawn = true;
  return true;
}

void VideoSurfaceGLObject::releaseThread() {
  if (gl_ && gl_thread_ == std::this_thread::get_id()) {
    gl_thread_ = {};
    ParkGLState(std::move(gl_));
  }
}

void VideoSurfaceGLObject::restore() {
  if (!window_ || !window_->exposed()) {
    return;
  }
  // With no drawing thread, the parked state (or a new one) is borrowed and
  // parked again after.
  const bool borrowed = !gl_;
  if (borrowed) {
    gl_ = AcquireGLState(true);
    if (!gl_) {
      return;
    }
    gl_thread_ = std::this_thread::get_id();
  }
  if (MakeCurrent()) {
    QOpenGLFunctions* f = gl_->context->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, gl_->context->defaultFramebufferObject());
    f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT);
    gl_->context->swapBuffers(window_.data());
    f->glFinish();
  }
  if (borrowed) {
    releaseThread();
  }
}
