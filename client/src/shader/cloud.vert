// Cloud points: large sprites that shrink with distance.
uniform mat4 matMVP;
uniform float sizeMul;

in vec4 pos;
in vec4 color;

out vec4 pointColor;

void main() {
	gl_Position  = matMVP * pos;
	gl_PointSize = 2048.0 / gl_Position.z * sizeMul;
	pointColor   = color;
}
