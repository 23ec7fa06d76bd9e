# The OpenGL presenter (framework side, needs Qt).
