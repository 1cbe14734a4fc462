// Point particles: pos.w is the size, shrinking with distance.
uniform mat4 matMVP;
uniform float sizeMul;

in vec4 pos;
in vec4 color;

out vec4 pointColor;

void main() {
	gl_Position  = matMVP * vec4(pos.xyz, 1.0);
	gl_PointSize = pos.w / gl_Position.z * sizeMul;
	pointColor   = color;
}
