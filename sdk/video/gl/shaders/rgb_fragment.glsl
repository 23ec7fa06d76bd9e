// rgb_fragment: shows a picture already converted to RGB (texture unit 0) as
// it is, opaque.
in vec2 picture_coordinate;

uniform sampler2D picture;

out vec4 color;

void main() {
  color = vec4(texture(picture, picture_coordinate).rgb, 1.0);
}
