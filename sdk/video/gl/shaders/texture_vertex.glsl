// texture_vertex: passes vertex n's clip-space position (buffer 0) through and
// hands its picture coordinate (buffer 1, origin at the picture's top-left) on
// for interpolation. The presenter prepends the #version line that suits the
// context (desktop GL 3.3 core or GLES 3).
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 texture_coordinate;

out vec2 picture_coordinate;

void main() {
  gl_Position = position;
  picture_coordinate = texture_coordinate;
}
