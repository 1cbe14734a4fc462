// The 2-D interface: texture coordinates arrive in 1/128 of the texture.
uniform mat4 matMVP;

in vec4 pos;
in vec2 tex;
in vec4 color;

out vec2 multiTexCoord;
out vec4 frontColor;

void main() {
	gl_Position   = matMVP * pos;
	multiTexCoord = tex * (1.0 / 128.0);
	frontColor    = color;
}
