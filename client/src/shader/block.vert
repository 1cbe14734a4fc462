// Chunk faces: positions inside the chunk, moved by the chunk's origin relative to the camera; tex holds the
// tile-unit coordinates and the array layer; flag is the side that picks the tint.
uniform mat4 matMVP;
uniform vec3 transPos;

in vec4 pos;
in vec3 tex;
in int flag;

out vec3 multiTexCoord;
flat out int side;

void main() {
	gl_Position   = matMVP * (pos + vec4(transPos, 0.0));
	multiTexCoord = tex;
	side          = flag;
}
