// nv12_fragment: samples luma (texture unit 0, one channel) and interleaved
// Cb/Cr (texture unit 1, two channels at half resolution) and converts to
// opaque RGB with the stream's range and matrix: rgb = conversion * (yuv - offset).
in vec2 picture_coordinate;

uniform sampler2D luma;
uniform sampler2D chroma;
uniform vec3 offset;
uniform mat3 conversion;

out vec4 color;

void main() {
  vec3 yuv = vec3(texture(luma, picture_coordinate).r, texture(chroma, picture_coordinate).rg);
  color = vec4(clamp(conversion * (yuv - offset), 0.0, 1.0), 1.0);
}
